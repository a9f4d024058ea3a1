// The folders a run over many songs writes into. Each is made once, when
// the first song that writes a file there needs it, and a folder the run
// made is taken away again when the songs that wanted it all failed to
// write (a full disk would otherwise leave a tree of empty folders). A
// folder stays while any song is writing into it: the unnamed temporaries
// of an atomic write are no entries, so "empty" alone does not tell.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace kelvo::internal {

class OutFolders {
 public:
  // Makes `dir` (with the folders above it) unless it is there, and counts
  // one writer in it; false when it cannot be made. "" is the current
  // folder, always there. `made_here` (when given) tells whether this run
  // made `dir` itself: then it holds only what the run wrote into it.
  bool enter(const std::string& dir, bool* made_here = nullptr);
  // The writer is done; `written` tells whether its file is there. Folders
  // this run made that no file and no writer needs are removed.
  void leave(const std::string& dir, bool written);

 private:
  struct Folder {
    int writers = 0;
    bool needed = false;                // a file was written below it
    std::vector<std::string> made;      // the folders made for it, deepest first
    bool ours = false;                  // this run made the folder itself
  };
  std::mutex lock_;
  std::map<std::string, Folder> folders_;
};

}  // namespace kelvo::internal
