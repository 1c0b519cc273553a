#pragma once
// A client directory of its own for each test (velmora.exe beside an AppProfile with the
// credentials and, as openvpn.exe, the stand-in), and the running client's window.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "WinTestSupport.h"

namespace velmora::wintest {

// Build-tree paths given as Unix paths, as Wine's drive Z: shows them.
std::wstring buildPath(const char* unixPath);

class ClientFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // config.ini of the client directory, written as the client writes it.
  void writeConfig(int serverLocation);
  // Starts velmora.exe in the client directory with the user's own rights, as a user starts it,
  // and waits for its window; false when none came.
  bool startClient(const std::map<std::wstring, std::wstring>& environment = {});
  // The client's window text control showing exactly this text, or null.
  HWND control(const std::wstring& text) const { return findChild(window_, L"", text); }
  // A message box of the client with this caption, waited for.
  HWND waitForBox(const std::wstring& caption, std::chrono::milliseconds timeout) const;
  // Closes the window as its close button does and waits for the client to end.
  bool closeClient();

  TempDir dir_;
  std::unique_ptr<Child> client_;
  HWND window_ = nullptr;
  std::chrono::milliseconds startUp_{0};
};

}  // namespace velmora::wintest
