/*
 * Checks how audio files are recognised, first by name alone, then by their first bytes, and last
 * by a walk through a folder that uses both. The two recognisers give a kind's name, or an empty
 * string for what is not audio; the walk gathers the paths and counts the files of each kind.
 */
#include "spectrum/AudioCollection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "tests/support/ScratchFolder.h"

namespace kelvane {
namespace {

TEST(AudioKindOfName, GoesByTheExtensionInAnyCase) {
  // Only the last extension counts, and it must match to the end: `a.flac.txt`, a bare `flac` and
  // `a.wav` with a trailing blank are no audio.
  const std::pair<const char*, const char*> cases[] = {
      {"a.mp3", "MP3"},    {"a.MP2", "MP3"},  {"x/a.Flac", "FLAC"},
      {"a.wav", "WAV"},    {"a.aif", "AIFF"}, {"a.AIFF", "AIFF"},
      {"a.aifc", "AIFF"},  {"a.m4a", "M4A"},  {"a.mp4", "M4A"},
      {"a.ogg", "Ogg"},    {"a.oga", "Ogg"},  {"a.opus", "Opus"},
      {"a.wv", "WavPack"}, {"a.txt", ""},     {"flac", ""},
      {"a.flac.txt", ""},  {"a.wav ", ""},    {"", ""}};
  for (const auto& [name, kind] : cases) EXPECT_EQ(AudioKindOfName(name), kind) << name;
}

TEST(AudioKindOfContent, GoesByTheContainersSignature) {
  using namespace std::string_literals;
  // The `s` suffix keeps the NUL bytes that would end a plain C string. Some literals are split
  // after a hex escape because the next letter is a hex digit too: `\x10` followed by `A` would be
  // read as one longer escape.
  const std::pair<std::string, const char*> cases[] = {
      {"fLaC\0\0\0\x22"s, "FLAC"},
      {"RIFF\x24\0\0\0WAVEfmt "s, "WAV"},
      {"RIFF\x24\0\0\0AVI LIST"s, ""},  // a RIFF file of another kind
      {"FORM\0\0\0\x10"
       "AIFF"s,
       "AIFF"},
      {"FORM\0\0\0\x10"
       "AIFC"s,
       "AIFF"},
      {"\0\0\0\x20"
       "ftypM4A "s,
       "M4A"},
      {"OggS\0\x02"s, "Ogg"},
      {"wvpk\x10\0\0\0"s, "WavPack"},
      {"ID3\x04\0\0"s, "MP3"},
      {"\xff\xfb\x90\x64"s, ""},  // a bare frame sync is no proof
      {"\x89PNG\r\n\x1a\n"s, ""},
      {"fLa"s, ""},
      {""s, ""}};
  for (const auto& [start, kind] : cases) EXPECT_EQ(AudioKindOfContent(start), kind) << start;
}

TEST(CollectAudioFiles, TakesAudioByNameOrContentAndCountsEachKind) {
  const test::ScratchFolder folder;
  std::filesystem::create_directories(folder / "sub");
  for (const char* name : {"a.mp3", "b.FLAC", "sub/c.wav", "sub/d.opus", "notes.txt"}) {
    test::WriteTextFile(folder / name, "x");
  }
  // The length is given because the content holds NULs: four letters, three NULs and one more byte
  // make 8.
  test::WriteTextFile(folder / "sub/no-extension", std::string("fLaC\0\0\0\x22", 8));
  test::WriteTextFile(folder / "picture.png", "\x89PNG\r\n\x1a\n");
  std::size_t skipped = 0;
  AudioFiles files = CollectAudioFiles(folder.path(), skipped);
  EXPECT_EQ(skipped, 0U);
  // Sorted so that the comparison does not depend on the order in which the folder is walked.
  std::sort(files.paths.begin(), files.paths.end());
  // The folder as given (it ends in a separator), joined with each path in the system's form.
  std::vector<std::string> expected;
  for (const char* name : {"a.mp3", "b.FLAC", "sub/c.wav", "sub/d.opus", "sub/no-extension"}) {
    expected.push_back(folder.path() + std::filesystem::path(name).make_preferred().string());
  }
  EXPECT_EQ(files.paths, expected);
  // The larger count comes first, and equal counts stand in alphabetical order. The second FLAC is
  // the file without an extension, known by its content.
  EXPECT_EQ(KindsInWords(files.kinds), "2 FLAC, 1 MP3, 1 Opus, 1 WAV");
}

}  // namespace
}  // namespace kelvane
