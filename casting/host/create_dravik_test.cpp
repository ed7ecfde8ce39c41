// The shared library as the SDK sees it: one export, reached by name, which prepares the log folder first.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "casting/host/dravik_itf.h"
#include "casting/testing/exported_symbols.h"

namespace {

namespace fs = std::filesystem;

using CreateDravik = DravikIntf* (*)(const DravikPara*);

CreateDravik LoadFactory() {
  // Never unloaded: the responder thread and the protocol stack's context outlive one object.
  void* library = dlopen(DRAVIK_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return nullptr;
  return reinterpret_cast<CreateDravik>(dlsym(library, "createDravik"));
}

DravikPara Para(const char* logDir) {
  return DravikPara{nullptr, false, logDir, "test-sender", nullptr, 3840, 2160, nullptr, nullptr, nullptr};
}

// The vtable slot a virtual member function occupies. The Itanium C++ ABI stores 1 + the slot's byte offset in
// the pointer to a virtual member.
template <typename Member>
int VtableIndex(Member member) {
  static_assert(sizeof(Member) == 2 * sizeof(uintptr_t));
  uintptr_t raw[2];
  std::memcpy(raw, &member, sizeof raw);
  return static_cast<int>((raw[0] - 1) / sizeof(void*));
}

// The SDK calls these by slot number. The platforms the host comes from have one deleting destructor in slot 0;
// this ABI has two destructor entries there, so every other slot sits one further on.
TEST(DravikInterface, SlotsInTheirContractOrder) {
  using I = DravikIntf;
  using Login6 = int (I::*)(const char*, uint16_t, const char*, const char*, const char*, const LoginPara*);
  using LoginInt = int (I::*)(const char*, uint16_t, const char*, const char*, const char*, int);
  using Login3 = int (I::*)(const char*, uint16_t, const char*);
  using Login2 = int (I::*)(const char*, uint16_t);
  const int slots[] = {
      VtableIndex(&I::switchTransMode),
      VtableIndex(&I::enableWeakNetworkFt),
      VtableIndex(&I::startServerDetecting),
      VtableIndex(&I::stopServerDetecting),
      VtableIndex(&I::probe),
      VtableIndex(static_cast<Login6>(&I::login)),
      VtableIndex(static_cast<LoginInt>(&I::login)),
      VtableIndex(static_cast<Login3>(&I::login)),
      VtableIndex(static_cast<Login2>(&I::login)),
      VtableIndex(&I::setMirrorMode),
      VtableIndex(&I::customVideoEncodecProperty),
      VtableIndex(&I::onDisplayChange),
      VtableIndex(&I::screenCount),
      VtableIndex(&I::setScreen),
      VtableIndex(&I::micphoneCount),
      VtableIndex(&I::micphoneName),
      VtableIndex(&I::selectMicphone),
      VtableIndex(&I::startMirror),
      VtableIndex(&I::stopMirror),
      VtableIndex(&I::requestFullscreen),
      VtableIndex(&I::exitFullscreen),
      VtableIndex(&I::reserved22),
      VtableIndex(&I::asyncWindowList),
      VtableIndex(&I::getWindowList),
      VtableIndex(&I::selectWindow),
      VtableIndex(&I::reserved26),
      VtableIndex(&I::notifyScreenLock),
      VtableIndex(&I::getPipra),
      VtableIndex(&I::getTransType),
      VtableIndex(&I::initReverse),
      VtableIndex(&I::openReverse),
      VtableIndex(&I::registerToReceiver),
      VtableIndex(&I::closeReverse),
      VtableIndex(&I::setDeviceName),
      VtableIndex(&I::isMirroring),
      VtableIndex(&I::setHeartbeatPara),
      VtableIndex(&I::setMachineMACAddr),
      VtableIndex(&I::setCustomInfo),
      VtableIndex(&I::setRenderDeviceVolumeMute),
      VtableIndex(&I::pauseMedia),
      VtableIndex(&I::resumeMedia),
      VtableIndex(&I::setTestMediaAudioLostDen),
      VtableIndex(&I::setTestMediaVideoLostDen),
      VtableIndex(&I::setTestCtrlLostDen),
      VtableIndex(&I::changeVideoCodecParam),
      VtableIndex(&I::SetEncodeSceneConf),
  };
  for (int slot = 1; slot <= 46; ++slot) EXPECT_EQ(slot + 1, slots[slot - 1]) << "slot " << slot;

  using N = DravikNotify;  // no destructor slot
  const int notifySlots[] = {
      VtableIndex(&N::onServerDetected), VtableIndex(&N::onCallEnd),          VtableIndex(&N::onSessionNotify),
      VtableIndex(&N::onScreenLock),     VtableIndex(&N::onHeartbeatLost),    VtableIndex(&N::onHeartbeatRecovered),
      VtableIndex(&N::onWindowList),     VtableIndex(&N::onTargetWindowLost),
  };
  for (int slot = 0; slot < 8; ++slot) EXPECT_EQ(slot, notifySlots[slot]) << "notify slot " << slot;
}

TEST(DravikLibrary, ExportsOnlyTheFactory) {
  EXPECT_EQ(casting_testing::ExportedSymbols(DRAVIK_LIBRARY), std::set<std::string>{"createDravik"});
}

TEST(DravikLibrary, CreationPreparesTheLogFolderOrFailsWithoutCuttingIt) {
  unsetenv("DISPLAY");  // no display: creation still succeeds with one screen
  CreateDravik create = LoadFactory();
  ASSERT_NE(create, nullptr) << dlerror();
  const fs::path root = fs::temp_directory_path() / ("create_dravik_" + std::to_string(getpid()));
  fs::remove_all(root);

  const std::string folder = (root / "logs").string();  // no trailing separator: one is added
  const DravikPara para = Para(folder.c_str());
  DravikIntf* host = create(&para);
  ASSERT_NE(host, nullptr);
  std::ifstream in(folder + "/log.properties");
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(std::string::npos, text.find("log4j.appender.nexo_cm.File=" + folder + "/nexo_pcclient.log\n")) << text;
  EXPECT_EQ(1, host->screenCount());
  EXPECT_EQ(0, host->probe(7));
  delete host;

  const std::string tooLong = (root / std::string(250, 'x')).string();
  testing::internal::CaptureStdout();
  const DravikPara refusedPara = Para(tooLong.c_str());
  DravikIntf* refused = create(&refusedPara);
  std::fflush(stdout);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(refused, nullptr);
  EXPECT_NE(std::string::npos, out.find("can not create Dravik instance due to GreateCustomLogLoaction failed\n"))
      << out;
  EXPECT_FALSE(fs::exists(tooLong));
  fs::remove_all(root);
}

}  // namespace
