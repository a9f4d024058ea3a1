// Finding the songs of a collection and planning their destinations.
#include "program/batch_songs.h"

#include <gtest/gtest.h>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "program/batch_convert.h"
#include "program_runner.h"

using namespace kelvo::internal;

namespace {

namespace fs = std::filesystem;
using program_runner::Sandbox;

std::vector<std::string> sources(const std::vector<SongEntry>& songs) {
  std::vector<std::string> out;
  for (const SongEntry& s : songs) out.push_back(s.source);
  return out;
}

// Runs `body` in the directory and comes back.
template <typename Body>
void in_directory(const fs::path& dir, Body body) {
  fs::path back = fs::current_path();
  fs::current_path(dir);
  body();
  // An ASSERT that fails in the body returns from the lambda alone, so the old directory is still
  // restored.
  fs::current_path(back);
}

TEST(BatchSongs, FindsZmdFilesInAnyCaseInByteOrderOnce) {
  Sandbox box;
  fs::create_directories(box / "col/b/deep");
  fs::create_directories(box / "col/a");
  for (const char* name : {"col/b/deep/z.ZMD", "col/a/Y.Zmd", "col/a/x.zmd", "col/B.zmd", "col/notes.txt",
                           "col/zmd", "col/.zmd", "col/a/x.zmd.bak", "solo.bin"})
    box.put(name, "x");
  fs::create_directories(box / "col/dir.zmd");  // a directory is searched, not taken
  box.put("col/dir.zmd/in.zmd", "x");
  // Links: to a file (followed), back up the tree (not followed again), dangling.
  fs::create_symlink("../a/x.zmd", box / "col/b/link.zmd");
  fs::create_symlink("../..", box / "col/b/deep/up");
  fs::create_symlink("nowhere.zmd", box / "col/dangling.zmd");
  in_directory(box.dir(), [] {
    // A directory given twice and a song inside it given again are taken once.
    std::vector<SongEntry> songs = find_songs({"col/", "solo.bin", "gone", "col/a/x.zmd", "col"});
    // ".zmd" alone is a hidden file's name, without a song's name before it.
    EXPECT_EQ(sources(songs), (std::vector<std::string>{"col/B.zmd", "col/a/Y.Zmd", "col/a/x.zmd",
                                                        "col/b/deep/z.ZMD", "col/b/link.zmd", "col/dangling.zmd",
                                                        "col/dir.zmd/in.zmd", "gone", "solo.bin"}));
    EXPECT_EQ(songs[5].problem, EntryProblem::kUnusable);
    EXPECT_EQ(songs[5].error, ENOENT);
    EXPECT_EQ(songs[7].problem, EntryProblem::kMissing);
    EXPECT_EQ(songs[3].below, "b/deep/z.ZMD");
    EXPECT_EQ(songs[8].below, "solo.bin");
  });
}

// Hostile trees: every path the walk cannot use is a failed entry with
// the system's reason, never dropped.
TEST(BatchSongs, PathsThatCannotBeUsedAreEntriesWithTheirReason) {
  Sandbox box;
  fs::create_directories(box / "col");
  box.put("col/ok.zmd", "x");
  fs::create_symlink("y.zmd", box / "col/x.zmd");  // a loop of links
  fs::create_symlink("x.zmd", box / "col/y.zmd");
  fs::create_symlink("gone.zmd", box / "col/dangling.zmd");
  fs::create_symlink("nowhere", box / "col/notes.txt");  // no song's name: nothing to record
  // A folder whose path is longer than the system takes, made step by step.
  std::string deep = box.dir().string() + "/col";
  const std::string part(200, 'd');
  std::string long_path = "col";
  while (long_path.size() < PATH_MAX + 100) {
    deep += "/" + part;
    long_path += "/" + part;
  }
  {
    int at = open((box / "col").c_str(), O_DIRECTORY);
    for (size_t k = 0; k * (part.size() + 1) + 3 < long_path.size(); ++k) {
      ASSERT_EQ(mkdirat(at, part.c_str(), 0700), 0);
      int next = openat(at, part.c_str(), O_DIRECTORY);
      close(at);
      at = next;
    }
    close(openat(at, "far.zmd", O_CREAT | O_WRONLY, 0600));
    close(at);
  }
  in_directory(box.dir(), [&] {
    std::vector<SongEntry> songs = find_songs({"col", long_path + "/far.zmd"});
    struct Expected {
      std::string source;
      EntryProblem problem;
      int error;
    };
    std::vector<Expected> expected = {
        {"col/dangling.zmd", EntryProblem::kUnusable, ENOENT},
        {"col/ok.zmd", EntryProblem::kNone, 0},
        {"col/x.zmd", EntryProblem::kUnusable, ELOOP},
        {"col/y.zmd", EntryProblem::kUnusable, ELOOP},
    };
    // The long folder is met when its path passes the bound, and the long
    // path given is refused the same way.
    bool long_folder = false, long_given = false;
    size_t k = 0;
    for (const SongEntry& e : songs) {
      if (e.source.size() > PATH_MAX - 250) {
        EXPECT_TRUE(e.problem == EntryProblem::kUnusable || e.problem == EntryProblem::kUnreadableDirectory)
            << e.source.size();
        (e.source == long_path + "/far.zmd" ? long_given : long_folder) = true;
        continue;
      }
      ASSERT_LT(k, expected.size()) << e.source;
      EXPECT_EQ(e.source, expected[k].source);
      EXPECT_EQ(e.problem, expected[k].problem) << e.source;
      EXPECT_EQ(e.error, expected[k].error) << e.source;
      ++k;
    }
    EXPECT_EQ(k, expected.size());
    EXPECT_TRUE(long_folder);
    EXPECT_TRUE(long_given);
  });
  // Removed from inside, where each step is short.
  int at = open((box / "col").c_str(), O_DIRECTORY);
  std::vector<int> chain = {at};
  for (size_t k = 0; k * (part.size() + 1) + 3 < long_path.size(); ++k) chain.push_back(openat(chain.back(), part.c_str(), O_DIRECTORY));
  unlinkat(chain.back(), "far.zmd", 0);
  for (size_t k = chain.size() - 1; k > 0; --k) {
    close(chain[k]);
    unlinkat(chain[k - 1], part.c_str(), AT_REMOVEDIR);
  }
  close(at);
}

TEST(BatchSongs, UnreadableDirectoryIsAnEntryOfItsOwn) {
  if (geteuid() == 0) GTEST_SKIP() << "root reads every directory";
  Sandbox box;
  fs::create_directories(box / "col/locked");
  fs::create_directories(box / "col/listed/sub");
  box.put("col/a.zmd", "x");
  fs::permissions(box / "col/locked", fs::perms::none);
  // Listed but not searched: its folders cannot be entered.
  fs::permissions(box / "col/listed", fs::perms::owner_read);
  in_directory(box.dir(), [] {
    std::vector<SongEntry> songs = find_songs({"col"});
    ASSERT_EQ(songs.size(), 3u);
    EXPECT_EQ(songs[1].source, "col/listed/sub");
    EXPECT_EQ(songs[1].problem, EntryProblem::kUnusable);
    EXPECT_EQ(songs[1].error, EACCES);
    EXPECT_EQ(songs[2].source, "col/locked");
    EXPECT_EQ(songs[2].problem, EntryProblem::kUnreadableDirectory);
  });
  fs::permissions(box / "col/locked", fs::perms::owner_all);
  fs::permissions(box / "col/listed", fs::perms::owner_all);
}

TEST(BatchSongs, DestinationsBesideOrMirroredAndTheSecondOfTwoFails) {
  auto entry = [](const std::string& source, const std::string& below) {
    return SongEntry{source, below, "", EntryProblem::kNone, ""};
  };
  std::vector<SongEntry> songs = {entry("arc/x/SONG.ZMD", "x/SONG.ZMD"), entry("arc/x/SONG.zmd", "x/SONG.zmd"),
                                  entry("top.v2.zmd", "top.v2.zmd"), entry("noext", "noext"),
                                  entry("other/x/SONG.ZMD", "SONG.ZMD")};
  std::vector<SongEntry> beside = songs;
  // An empty directory puts each destination beside its source. Only the last ending is replaced,
  // so top.v2.zmd becomes top.v2.MID, and a name without one gains .MID. SONG.ZMD and SONG.zmd
  // would both write SONG.MID: the first keeps it, and the second is marked with the source that
  // came earlier.
  plan_destinations(beside, "");
  EXPECT_EQ(beside[0].destination, "arc/x/SONG.MID");
  EXPECT_EQ(beside[1].problem, EntryProblem::kSameDestination);
  EXPECT_EQ(beside[1].earlier, "arc/x/SONG.ZMD");
  EXPECT_EQ(beside[2].destination, "top.v2.MID");
  EXPECT_EQ(beside[3].destination, "noext.MID");
  EXPECT_EQ(beside[4].destination, "other/x/SONG.MID");
  EXPECT_EQ(beside[4].problem, EntryProblem::kNone);

  std::vector<SongEntry> mirrored = songs;
  // Destinations are now the directory plus the path below it, with no second slash after "midi/".
  plan_destinations(mirrored, "midi/");
  EXPECT_EQ(mirrored[0].destination, "midi/x/SONG.MID");
  EXPECT_EQ(mirrored[2].destination, "midi/top.v2.MID");
  // A file given goes straight under the directory, where it may meet another.
  EXPECT_EQ(mirrored[4].problem, EntryProblem::kNone);
  EXPECT_EQ(mirrored[4].destination, "midi/SONG.MID");
  // The second path has a "./" in it, yet out/S.MID and out/./S.MID are one file, so the clash
  // must be found despite the different spelling.
  std::vector<SongEntry> two = {entry("a/S.zmd", "S.zmd"), entry("b/S.zmd", "./S.zmd")};
  plan_destinations(two, "out");
  EXPECT_EQ(two[1].problem, EntryProblem::kSameDestination);
}

// A name that already begins with the song's directory, or is absolute, stays as it is; otherwise
// the directory is put in front. Adding it blindly would turn the first case into
// a/b/a/b/SONG.sig.
TEST(BatchSongs, SideFilesAreLookedForInTheSongsDirectory) {
  const struct {
    std::string dir, name, path;
  } cases[] = {
      {"a/b/", "a/b/SONG.sig", "a/b/SONG.sig"},  // formed from the source's path already
      {"a/b/", "SETUP.MDD", "a/b/SETUP.MDD"},
      {"a/b/", "sub/SETUP.MDD", "a/b/sub/SETUP.MDD"},
      {"a/b/", "/abs/SETUP.MDD", "/abs/SETUP.MDD"},
      {"", "SETUP.MDD", "SETUP.MDD"},
  };
  for (const auto& c : cases) EXPECT_EQ(in_song_directory(c.dir, c.name), c.path) << c.name;
}

}  // namespace
