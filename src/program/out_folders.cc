/*
 * Keeps one record per folder name under a single lock, held during the file system work as well.
 * Entering lists the missing levels before creating them; leaving walks that list once no writer
 * remains and nothing was written. Each successful enter needs one leave with the same spelling,
 * as the name is the map key.
 */
#include "program/out_folders.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

namespace kelvo::internal {

namespace {

std::string parent_of(const std::string& dir) {
  std::string parent = std::filesystem::path(dir).parent_path().string();
  // The root is its own parent; "" ends the walk up there.
  return parent == dir ? "" : parent;
}

bool exists(const std::string& dir) {
  struct stat st;
  return stat(dir.c_str(), &st) == 0;
}

}  // namespace

bool OutFolders::enter(const std::string& dir, bool* made_here) {
  if (made_here) *made_here = false;
  if (dir.empty()) return true;
  std::lock_guard<std::mutex> hold(lock_);
  auto [it, fresh] = folders_.try_emplace(dir);
  Folder& f = it->second;
  // An earlier round of failed writers may have removed the folder, so a known name is looked up
  // on disk again.
  if (fresh || (f.writers == 0 && !f.needed && !exists(dir))) {
    std::string key = dir;
    while (key.size() > 1 && key.back() == '/') key.pop_back();
    f.made.clear();
    // With only "a" there, "a/b/c" gives "a/b/c", then "a/b".
    for (std::string up = key; !up.empty() && !exists(up); up = parent_of(up)) f.made.push_back(up);
    std::error_code ec;
    if (!f.made.empty()) std::filesystem::create_directories(key, ec);
    if (ec) {
      folders_.erase(it);
      return false;
    }
    if (!f.made.empty() && f.made.front() == key) f.ours = true;
  }
  if (made_here) *made_here = f.ours;
  ++f.writers;
  return true;
}

void OutFolders::leave(const std::string& dir, bool written) {
  if (dir.empty()) return;
  std::lock_guard<std::mutex> hold(lock_);
  auto it = folders_.find(dir);
  if (it == folders_.end()) return;
  Folder& f = it->second;
  --f.writers;
  f.needed = f.needed || written;
  if (f.writers > 0 || f.needed) return;
  // No file here: the folders made for it go, where nothing else lives in
  // them (rmdir leaves a folder that holds anything) and no other writer
  // is at work inside.
  for (const std::string& made : f.made) {
    bool busy = false;
    for (const auto& [other, g] : folders_) {
      if (&g != &f && g.writers > 0 && other.compare(0, made.size(), made) == 0) busy = true;
    }
    // A folder that stays keeps its parents non-empty, so the walk ends.
    if (busy || rmdir(made.c_str()) != 0) break;
  }
  f.made.clear();
}

}  // namespace kelvo::internal
