// Live preview through the window against the simulated cameras, and the same preview of a
// stream served by a plain GStreamer RTSP server that is not the simulator.
#include <gst/gst.h>
#include <gst/rtsp-server/rtsp-server.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QImage>
#include <QMouseEvent>
#include <QWheelEvent>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <thread>

#include "app/command_ids.h"
#include "app/main_window.h"
#include "app/preview_commands.h"
#include "clock_strip.h"
#include "lab/devsim_control.h"
#include "lab/open_main_window.h"
#include "player/qm_player.h"
#include "shell/diag_log.h"
#include "support/recording_prompter.h"
#include "ui/report_colour.h"
#include "ui/report_ctrl.h"
#include "ui/wnd_ctrl.h"
#include "ui/wnd_manager.h"

namespace vdz {
namespace {

class Env : public ::testing::Environment {
 public:
  void SetUp() override {
    setenv("VDZ_CONFIG_DIR", "/tmp/vdz-preview-lab", 1);
    std::system("mkdir -p /tmp/vdz-preview-lab");
    std::FILE* f = std::fopen("/tmp/vdz-preview-lab/QmDodEveva_cfg.ini", "w");
    std::fputs("[SETTINGS]\nLanguage=English\n", f);
    std::fclose(f);
    setenv("VDZ_DATA_DIR", VDZ_LANGUAGE_DIR, 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int argc = 1;
    static char name[] = "preview_window_lab_test";
    static char* argv[] = {name, nullptr};
    app_ = std::make_unique<QApplication>(argc, argv);
    QM_PLAYER_Init();
  }
  void TearDown() override { app_.reset(); }

 private:
  std::unique_ptr<QApplication> app_;
};
const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new Env);

template <typename P>
bool WaitFor(P done, int limit_ms) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > limit_ms)
      return false;
    QApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

// Mean brightness of a picture.
double MeanLuma(const QImage& image) {
  double sum = 0;
  for (int y = 0; y < image.height(); y += 4)
    for (int x = 0; x < image.width(); x += 4)
      sum += qGray(image.pixel(x, y));
  return sum / ((image.height() / 4.0) * (image.width() / 4.0));
}

// The label region of two pictures, each reduced to 48 x 8 cells.
double LabelAgreement(const QImage& a, const QImage& b) {
  const devsim::LabelBox box = devsim::LabelRegion();
  auto cells = [&](const QImage& img) {
    // Inside the label's black box, clear of the moving pattern around it.
    const QImage region = img.copy(static_cast<int>((box.x + 0.01) * img.width()),
                                   static_cast<int>((box.y + 0.01) * img.height()),
                                   static_cast<int>(box.w * img.width() * 0.6),
                                   static_cast<int>(box.h * img.height() * 0.6))
                              .scaled(48, 8, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    std::vector<double> v;
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 48; ++x)
        v.push_back(qGray(region.pixel(x, y)));
    return v;
  };
  // Correlation of the grey values: the same text gives a high one, another text a low one.
  const auto ca = cells(a);
  const auto cb = cells(b);
  const double n = static_cast<double>(ca.size());
  double ma = 0, mb = 0;
  for (std::size_t i = 0; i < ca.size(); ++i) {
    ma += ca[i] / n;
    mb += cb[i] / n;
  }
  double sab = 0, saa = 0, sbb = 0;
  for (std::size_t i = 0; i < ca.size(); ++i) {
    sab += (ca[i] - ma) * (cb[i] - mb);
    saa += (ca[i] - ma) * (ca[i] - ma);
    sbb += (cb[i] - mb) * (cb[i] - mb);
  }
  return saa > 0 && sbb > 0 ? sab / std::sqrt(saa * sbb) : 0.0;
}

class PreviewWindowLab : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    lab::DevsimControl control = lab::DevsimControl::FromEnvironment();
    // Cameras of the types the preview accepts and refuses, and one without an account.
    control.Send("add sn=CAM-IPC ip=192.168.1.200 type=NVS-IPCAM-RK3588");
    control.Send("add sn=CAM-NVR ip=192.168.1.201 type=NVS-NVR-RK8CH");
    control.Send(
        "add sn=CAM-NOACC ip=192.168.1.202 type=NVS-IPCAM-RK3566 user=\"\" password=\"\" "
        "sdk-password=735168");
  }
  void SetUp() override {
    DiagnosticLog::Instance().SetObserver([this](std::string_view line) {
      if (line.find("gotton frames") != std::string_view::npos)
        stats_lines_++;
    });
    window_ = lab::OpenMainWindow(prompter_);
    ASSERT_TRUE(
        WaitFor([&] { return Row("192.168.1.202") >= 0 && Row("192.168.1.200") >= 0; }, 20000));
    // The version answer of an NVS- device starts a preview by itself; wait for it.
    ASSERT_TRUE(WaitFor([&] { return window_->Preview().Playing(); }, 20000));
  }
  void TearDown() override {
    window_->close();
    window_.reset();
    DiagnosticLog::Instance().SetObserver(nullptr);
  }
  int Row(const char* ip) {
    for (int r = 0; r < window_->DeviceList()->GetItemCount(); ++r)
      if (window_->DeviceList()->GetItemText(r, 0) == QLatin1String(ip))
        return r;
    return -1;
  }
  void Select(int row) {
    window_->DeviceList()->SetAllItemStates(CReportCtrl::kItemAll, CReportCtrl::kItemUnselected);
    window_->DeviceList()->SetItemStates(row, CReportCtrl::kItemSelected);
  }
  int Frames() { return window_->Preview().Controller().State().frame_count; }
  QWidget* Surface() { return window_->VideoGrid()->Cell(0)->RenderSurface(); }

  lab::DevsimControl control_ = lab::DevsimControl::FromEnvironment();
  test::RecordingPrompter prompter_;
  std::unique_ptr<CQmDadIvidudEvuzDlg> window_;
  std::atomic<int> stats_lines_{0};
};

TEST_F(PreviewWindowLab, DoubleClickShowsTheCameraAndStopEndsIt) {
  const int row = Row("192.168.1.200");
  Select(row);
  // The list's own double-click signal goes through the command table.
  Q_EMIT window_->DeviceList()->ItemDoubleClicked(row);
  ASSERT_TRUE(window_->Preview().Playing());
  EXPECT_EQ(window_->Preview().Controller().State().stream_number, 1);
  EXPECT_EQ(window_->DeviceList()->GetItemBkColor(row, 0), 0x0000FFu);
  EXPECT_EQ(window_->VideoGrid()->GetLabel(0).toUInt(),
            static_cast<unsigned>(window_->Preview().Controller().State().device.login_handle));
  ASSERT_TRUE(WaitFor([&] { return Frames() >= 110; }, 20000)) << Frames();
  EXPECT_GE(stats_lines_.load(), 1);
  QM_PLAYER_STATS stats{};
  ASSERT_EQ(QM_PLAYER_GetStats(window_->Preview().Controller().State().player_port, &stats), 0);
  EXPECT_GE(stats.video_frames, 50);
  std::printf("preview: %lld frames decoded, %dx%d\n", static_cast<long long>(stats.video_frames),
              stats.width, stats.height);

  const QImage shown = Surface()->grab().toImage();
  EXPECT_GT(MeanLuma(shown), 40.0) << "the cell is black";
  ASSERT_EQ(std::system("timeout 20 ffmpeg -loglevel error -rtsp_transport tcp -i "
                        "rtsp://admin:admin@192.168.1.200:554/live/1 -vf 'select=gte(n\\,10)' "
                        "-frames:v 1 -y /tmp/vdz-preview-lab/grab.png"),
            0);
  const QImage grabbed("/tmp/vdz-preview-lab/grab.png");
  ASSERT_FALSE(grabbed.isNull());
  shown.save(QStringLiteral(VDZ_ARTIFACT_DIR "/preview_cell.png"));
  const double agreement = LabelAgreement(shown, grabbed);
  std::printf("preview: label agreement with an ffmpeg grab %.2f\n", agreement);
  EXPECT_GT(agreement, 0.8) << "the cell does not show the camera's label";

  window_->RunCommand(cmd::kMenuStopPreview);
  EXPECT_FALSE(window_->Preview().Playing());
  const int after_stop = Frames();
  QElapsedTimer t;
  t.start();
  WaitFor([] { return false; }, 600);
  EXPECT_EQ(Frames(), after_stop) << "a frame arrived after the stop";
  EXPECT_EQ(window_->DeviceList()->GetItemBkColor(row, 0),
            window_->DeviceList()->GetItemBkColor(Row("192.168.1.202"), 0));
  EXPECT_TRUE(window_->VideoGrid()->GetLabel(0).isEmpty());
  // The cell is black again inside its border, not the last picture frozen.
  const QImage stopped = window_->VideoGrid()->Cell(0)->grab().toImage();
  stopped.save(QStringLiteral(VDZ_ARTIFACT_DIR "/preview_cell_stopped.png"));
  EXPECT_LT(MeanLuma(stopped.copy(stopped.rect().adjusted(4, 4, -4, -4))), 1.0)
      << "the stopped cell still shows a picture";
}

TEST_F(PreviewWindowLab, FullScreenSwitchesStreamOnlyWithTheBox) {
  Select(Row("192.168.1.200"));
  window_->RunCommand(cmd::kListRowDoubleClick);
  ASSERT_TRUE(window_->SwitchStreamBox()->isChecked());
  window_->Preview().ToggleFullScreen();
  EXPECT_TRUE(window_->VideoGrid()->IsFullScreen());
  EXPECT_EQ(window_->Preview().Controller().State().stream_number, 0);
  ASSERT_TRUE(WaitFor([&] { return Frames() >= 30; }, 15000));
  QM_PLAYER_STATS stats{};
  QM_PLAYER_GetStats(window_->Preview().Controller().State().player_port, &stats);
  EXPECT_EQ(stats.width, 1280) << "full screen shows the main stream";
  window_->Preview().ToggleFullScreen();
  EXPECT_FALSE(window_->VideoGrid()->IsFullScreen());
  EXPECT_EQ(window_->Preview().Controller().State().stream_number, 1);

  window_->RunCommand(cmd::kSwitchStream);
  ASSERT_FALSE(window_->SwitchStreamBox()->isChecked());
  const int handle = window_->Preview().Controller().State().stream_handle;
  window_->Preview().ToggleFullScreen();
  EXPECT_EQ(window_->Preview().Controller().State().stream_handle, handle) << "re-opened";
  window_->Preview().ToggleFullScreen();
  EXPECT_EQ(window_->Preview().Controller().State().stream_handle, handle);
}

TEST_F(PreviewWindowLab, RefusedTypeAndDefaultAccount) {
  Select(Row("192.168.1.201"));
  prompter_.boxes.clear();
  window_->RunCommand(cmd::kListRowDoubleClick);
  ASSERT_EQ(prompter_.boxes.size(), 1u);
  EXPECT_EQ(prompter_.boxes[0].caption, "ERROR");
  EXPECT_EQ(prompter_.boxes[0].text, "不支持设备类型为NVR-RK8CH的视频播放");

  Select(Row("192.168.1.202"));
  window_->RunCommand(cmd::kListRowDoubleClick);
  ASSERT_TRUE(window_->Preview().Playing());
  EXPECT_TRUE(WaitFor([&] { return Frames() >= 50; }, 15000)) << "the default account was refused";
}

TEST_F(PreviewWindowLab, MouseSteersTheCamera) {
  Select(Row("192.168.1.200"));
  // The start copies the row: repeat it until the device information (capabilities) is in.
  ASSERT_TRUE(WaitFor(
      [&] {
        window_->RunCommand(cmd::kListRowDoubleClick);
        return window_->Preview().Steering().Active();
      },
      10000));
  control_.Send("ptz-log CAM-IPC clear");
  QWidget* s = Surface();
  const int w = window_->VideoGrid()->width();
  const int h = window_->VideoGrid()->height();
  auto press_release = [&](int x, int y) {
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(x, y), s->mapToGlobal(QPointF(x, y)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(s, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(x, y), s->mapToGlobal(QPointF(x, y)),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(s, &release);
  };
  const int l = w / 8, r = w - w / 8, c = w / 2, t = h / 8, b = h - h / 8, m = h / 2;
  for (auto [x, y] : {std::pair{l, m}, {r, m}, {c, t}, {c, b}, {l, t}, {r, t}, {l, b}, {r, b}})
    press_release(x, y);
  // Drag upwards from the middle, then the wheel both ways.
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(c, m), s->mapToGlobal(QPointF(c, m)),
                    Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(s, &press);
  QMouseEvent move(QEvent::MouseMove, QPointF(c, m - 20), s->mapToGlobal(QPointF(c, m - 20)),
                   Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(s, &move);
  QApplication::sendEvent(s, &move);
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(c, m), s->mapToGlobal(QPointF(c, m)),
                      Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(s, &release);
  QWheelEvent wheel(QPointF(c, m), s->mapToGlobal(QPointF(c, m)), QPoint(), QPoint(0, -120),
                    Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(s, &wheel);
  WaitFor([] { return false; }, 1300);

  std::vector<std::string> lines;
  ASSERT_TRUE(control_.Send("ptz-log CAM-IPC", &lines));
  std::vector<int> commands;
  for (const std::string& line : lines) {
    auto kv = lab::ParseReplyLine(line);
    if (kv.count("cmd"))
      commands.push_back(std::stoi(kv["cmd"]));
  }
  const std::vector<int> want = {19, 26, 20, 26, 17, 26, 18, 26, 21, 26,
                                 22, 26, 23, 26, 24, 26, 11, 26, 12, 26};
  EXPECT_EQ(commands, want);
}

// A stream served by GStreamer's RTSP server from a plain launch line, on another path: the
// preview is not tied to the simulator.
TEST(PreviewInterop, PlainGStreamerServer) {
  gst_init(nullptr, nullptr);
  GMainContext* context = g_main_context_new();
  GstRTSPServer* server = gst_rtsp_server_new();
  gst_rtsp_server_set_address(server, "127.0.0.1");
  gst_rtsp_server_set_service(server, "8554");
  GstRTSPMediaFactory* factory = gst_rtsp_media_factory_new();
  gst_rtsp_media_factory_set_launch(
      factory,
      "( videotestsrc is-live=true ! video/x-raw,width=320,height=240,framerate=30/1 ! "
      "x264enc tune=zerolatency threads=1 ! rtph264pay name=pay0 pt=96 )");
  GstRTSPMountPoints* mounts = gst_rtsp_server_get_mount_points(server);
  gst_rtsp_mount_points_add_factory(mounts, "/camera/h264", factory);
  g_object_unref(mounts);
  ASSERT_GT(gst_rtsp_server_attach(server, context), 0u);
  std::atomic<bool> run{true};
  std::thread loop([&] {
    while (run)
      g_main_context_iteration(context, FALSE) || (g_usleep(2000), true);
  });

  QM_RTSP_CLINET_LIB_InitLib();
  ASSERT_EQ(QM_RTSP_CLINET_LIB_SetStreamPath(1, "/camera/h264"), 0);
  test::RecordingPrompter prompter;
  auto sdk = MakeNetSdkDeviceSdk();
  QWidget surface;
  surface.resize(320, 240);
  const int port = QM_PLAYER_CreatePlayer(&surface);
  PreviewController preview(
      *sdk, prompter,
      {[port](int) { return port; }, nullptr, [] { return false; }, nullptr, nullptr});
  DeviceRow row{};
  std::strcpy(row.record.DeviceType, "NVS-IPCAM-OTHER");
  std::strcpy(row.record.Lan.IPAddress, "127.0.0.1");
  row.record.Stream.VideoPort = 8554;
  ASSERT_EQ(preview.StartPreview(&row, 1, 0), 0);
  EXPECT_TRUE(WaitFor([&] { return preview.State().frame_count >= 60; }, 20000));
  QM_PLAYER_STATS stats{};
  ASSERT_EQ(QM_PLAYER_GetStats(port, &stats), 0);
  std::printf("interop: %lld frames decoded from the plain GStreamer server (%dx%d)\n",
              static_cast<long long>(stats.video_frames), stats.width, stats.height);
  EXPECT_GE(stats.video_frames, 50);
  preview.StopPreview();
  QM_RTSP_CLINET_LIB_SetStreamPath(1, "/live/1");
  QM_PLAYER_ReleasePlayer(port);
  run = false;
  loop.join();
  g_object_unref(server);
  g_main_context_unref(context);
}

}  // namespace
}  // namespace vdz
