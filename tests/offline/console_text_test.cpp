#include "offline/console_text.h"

#include <string>

#include <gtest/gtest.h>

namespace wisp {
namespace {

struct ConsoleCase {
  const char* output;
  const char* text;
};

TEST(ConsoleOutputText, KeepsOnlyTheSpokenText) {
  const ConsoleCase cases[] = {
      {"[00:00:00.000 --> 00:00:02.000]   Hello there.\n World\n", "Hello there. World"},
      {"Hello\r\nthere\r\n", "Hello there"},
      {"whisper_init_from_file_with_params: loading\nsystem_info: n_threads = 4\n"
       "main: processing 'a.audio'\n",
       ""},
      {"  WHISPER_model_load: x\nGGML_backend\nMain: y\nSystem_Info z\nkept\n", "kept"},
      {"whisper_print_timings:     load time =  1 ms\n  total load time = 2\nmel time=3\n"
       "Sample Time =\n encode time   = 4\nDECODE TIME\t= 5\nwords\n",
       "words"},
      // Speech about timings is speech: only the "phrase =" report is the program's.
      {"The page load time is too slow.\nencode time and decode time matter\n",
       "The page load time is too slow. encode time and decode time matter"},
      {"[00:00:00.000 --> 00:00:01.000]\n[00:00:01.000 --> 00:00:02.000]  \nlast", "last"},
      {"[BLANK_AUDIO without a close\n", "[BLANK_AUDIO without a close"},
      {"[a] [b] two stamps", "[b] two stamps"},
      {"\n\n   \n\t\n", ""},
      {"no final break", "no final break"},
      {"\xC2\xA0 caf\xC3\xA9 \xE3\x80\x80\n", "caf\xC3\xA9"},
  };
  for (const ConsoleCase& c : cases) {
    EXPECT_EQ(console_output_text(c.output), c.text) << c.output;
  }
}

TEST(FailureDetail, CollapsesWhiteSpaceAndCutsAt180Characters) {
  EXPECT_EQ(failure_detail(""), "");
  // The line break that ends standard error leaves no space at the end of the message.
  EXPECT_EQ(failure_detail("\n whisper_init: failed\n\n  to load\tmodel\n"),
            "whisper_init: failed to load model");
  const std::string exact(180, 'x');
  EXPECT_EQ(failure_detail(exact), exact);
  // Characters, not bytes: 181 two-byte letters keep 180 of them.
  std::string accented;
  for (int i = 0; i < 181; ++i) accented += "\xC3\xA9";
  EXPECT_EQ(failure_detail(accented), accented.substr(0, 360) + "…");
}

}  // namespace
}  // namespace wisp
