// The RTSP client's addresses and argument checks; streams themselves are tested in the lab.
#include <gtest/gtest.h>

#include "rtspclient/qm_rtsp_client.h"
#include "rtspclient/rtsp_url.h"

namespace {

int Ignore(int, int, const unsigned char*, int, const QM_RTSP_FRAME_INFO*) {
  return 0;
}

TEST(RtspUrl, AccountIsEncodedAndHiddenWhenShown) {
  struct Case {
    const char* user;
    const char* password;
    bool with_password;
    const char* want;
  };
  const Case cases[] = {
      {"admin", "735168", true, "rtsp://admin:735168@10.0.0.5:554/live/1"},
      {"admin", "735168", false, "rtsp://admin:***@10.0.0.5:554/live/1"},
      {"", "", true, "rtsp://10.0.0.5:554/live/1"},
      {"a@b", "p:w/%", true, "rtsp://a%40b:p%3Aw%2F%25@10.0.0.5:554/live/1"},
      {"admin", "", true, "rtsp://admin@10.0.0.5:554/live/1"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(vdz::rtsp::BuildUrl("10.0.0.5", 554, c.user, c.password, "/live/1", c.with_password),
              c.want);
  }
}

TEST(RtspClient, RefusesUnusableArgumentsWithoutStartingAStream) {
  EXPECT_EQ(QM_RTSP_CLINET_LIB_RealPlay(1, "10.0.0.5", "a", "b", 1, 554, Ignore, nullptr), 0)
      << "not initialised";
  ASSERT_EQ(QM_RTSP_CLINET_LIB_InitLib(), 0);
  EXPECT_EQ(QM_RTSP_CLINET_LIB_RealPlay(1, "", "a", "b", 1, 554, Ignore, nullptr), 0);
  EXPECT_EQ(QM_RTSP_CLINET_LIB_RealPlay(1, "10.0.0.5", "a", "b", 1, 0, Ignore, nullptr), 0);
  EXPECT_EQ(QM_RTSP_CLINET_LIB_RealPlay(1, "10.0.0.5", "a", "b", 1, 70000, Ignore, nullptr), 0);
  EXPECT_EQ(QM_RTSP_CLINET_LIB_RealPlay(1, "10.0.0.5", "a", "b", 1, 554, nullptr, nullptr), 0);
  EXPECT_EQ(QM_RTSP_CLINET_LIB_StopRealPlay(12345), -1);
  EXPECT_EQ(QM_RTSP_CLINET_LIB_SetStreamPath(0, "no-slash"), -1);
  EXPECT_EQ(QM_RTSP_CLINET_LIB_ReleaseLib(), 0);
}

}  // namespace
