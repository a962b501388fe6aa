#include "spectrum/PictureFile.h"

#include <gtest/gtest.h>

#include "spectrum/FolderReport.h"
#include "tests/support/TestName.h"

namespace kelvane {
namespace {

struct NumberedCase {
  std::string name;
  int number;
  std::string numbered;
};

class NumberedNameTest : public testing::TestWithParam<NumberedCase> {};

TEST_P(NumberedNameTest, PutsTheNumberBeforeTheEnding) {
  EXPECT_EQ(NumberedName(GetParam().name, GetParam().number), GetParam().numbered);
}

INSTANTIATE_TEST_SUITE_P(Cases, NumberedNameTest,
                         testing::Values(NumberedCase{"song.mp3.png", 1, "song.mp3.png"},
                                         NumberedCase{"song.mp3.png", 2, "song.mp3-2.png"},
                                         NumberedCase{"song.mp3.png", 1000, "song.mp3-1000.png"},
                                         NumberedCase{"no-ending", 3, "no-ending-3"}),
                         [](const testing::TestParamInfo<NumberedCase>& c) {
                           return test::TestName(c.param.name) + "_" +
                                  std::to_string(c.param.number);
                         });

struct NamesCase {
  std::size_t item;
  std::string path;
  std::string picture;
};

class PictureNamesTest : public testing::TestWithParam<NamesCase> {};

TEST_P(PictureNamesTest, AreSafeAnywhereAndApartForEveryFile) {
  const PictureNames names = PictureNamesOf(GetParam().item, GetParam().path);
  EXPECT_EQ(names.picture, GetParam().picture + ".png");
  EXPECT_EQ(names.thumbnail, GetParam().picture + ".thumb.png");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PictureNamesTest,
    testing::Values(
        NamesCase{0, "music/song.mp3", "00001-song"}, NamesCase{41, "music/Song.MP3", "00042-Song"},
        NamesCase{0, "a/<b>&\"q\" 'x'\nline.mp3", "00001-_b___q___x__line"},
        NamesCase{0, "../..mp3", "00001-."}, NamesCase{99999, "x/Ærø.mp3", "100000-__r__"},
        NamesCase{2, "m/" + std::string(80, 'a') + ".mp3", "00003-" + std::string(48, 'a')}),
    [](const testing::TestParamInfo<NamesCase>& c) { return test::TestName(c.param.path); });

}  // namespace
}  // namespace kelvane
