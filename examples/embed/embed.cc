// Converts one ZMD file through the kelvo library:
//   embed song.zmd [out.mid]
// writes song.mid next to the song (or out.mid), prints kelvo's messages to
// standard error and exits with kelvo's status.
#include <kelvo/kelvo.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

namespace {

std::optional<kelvo::Bytes> read_whole(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  if (!in) return std::nullopt;
  return kelvo::Bytes(std::istreambuf_iterator<char>(in), {});
}

// song.zmd gives song.mid in the same directory.
std::string midi_name(const std::string& source) {
  std::size_t base = source.rfind('/') + 1;  // 0 when there is no directory
  std::size_t dot = source.rfind('.');
  if (dot == std::string::npos || dot < base) dot = source.size();
  return source.substr(0, dot) + ".mid";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: embed song.zmd [out.mid]\n");
    return 1;
  }
  std::string source = argv[1];
  std::optional<kelvo::Bytes> zmd = read_whole(source);
  if (!zmd) {
    std::fprintf(stderr, "embed: cannot read %s\n", source.c_str());
    return 4;
  }

  kelvo::Request request;
  request.zmd = *zmd;
  request.name = source;        // the signature file song.sig is looked up beside it
  request.read_file = read_whole;
  kelvo::Result result = kelvo::convert(request);
  std::fwrite(result.messages.data(), 1, result.messages.size(), stderr);
  if (result.status != 0) return result.status;

  std::string destination = argc == 3 ? argv[2] : midi_name(source);
  std::ofstream out(destination, std::ios::binary);
  out.write(reinterpret_cast<const char*>(result.midi.data()), result.midi.size());
  if (!out.flush()) {
    std::fprintf(stderr, "embed: cannot write %s\n", destination.c_str());
    return 1;
  }
  return 0;
}
