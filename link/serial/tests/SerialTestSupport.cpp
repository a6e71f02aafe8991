/*
 * Builds the serial test bench: ClockDriver puts the platform on a virtual clock and moves it on
 * whenever threads wait with no other thread able to run, Eventually polls against both that clock
 * and a real-time cap, and TraceCapture collects debug lines under a lock. SerialRig writes the
 * synthetic hex files into the working folder, creates the board and registers it as virtual port
 * 7, then rebuilds the link's Parameter key. Its constructor body runs after its members exist, so
 * the trace and the clock are already active; they are torn down in reverse order, the clock
 * stopping first.
 */
#include "SerialTestSupport.h"

#include <kvtest/ClockDrive.h>

#include <platform/clock.h>
#include <platform/debug.h>
#include <platform/registry.h>
#include <platform/serial.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace serialtest {

ClockDriver::ClockDriver() {
  kvp::ClockUseVirtual(true);
  thread_ = std::thread([this] {
    int quiet = 0;
    while (!stop_) {
      // Two quiet looks in a row: a thread between two waits is not mistaken for idle.
      quiet = kvp::ClockTimedWaiters() > 0 && !kvtest::AnotherThreadRunnable() ? quiet + 1 : 0;
      if (quiet >= 2) {
        kvp::ClockAdvance(1);
        // Resetting the count means each 1 ms step needs two fresh quiet looks.
        quiet = 0;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(20));
    }
  });
}

// The thread is stopped and joined before the virtual clock is switched off, so no advance can
// land on the real clock.
ClockDriver::~ClockDriver() {
  stop_ = true;
  thread_.join();
  kvp::ClockUseVirtual(false);
}

bool Eventually(const std::function<bool()>& done, uint64_t clockMs) {
  const uint64_t end = kvp::ClockNowMs() + clockMs;
  const auto hang = std::chrono::steady_clock::now() + std::chrono::minutes(10);
  while (!done()) {
    // The bounds are checked only after done() fails, so a condition that already holds returns
    // true without waiting; the virtual bound is clockMs and the real bound is ten minutes.
    if (kvp::ClockNowMs() > end || std::chrono::steady_clock::now() > hang) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

TraceCapture::TraceCapture() {
  kvp::SetDebugSink([this](const std::string& line) {
    std::lock_guard lock(mu_);
    lines_.push_back(line);
  });
}

TraceCapture::~TraceCapture() { kvp::SetDebugSink(nullptr); }

std::vector<std::string> TraceCapture::Lines() {
  std::lock_guard lock(mu_);
  return lines_;
}

int TraceCapture::Count(const std::string& text) {
  std::lock_guard lock(mu_);
  int n = 0;
  // Each line counts once however often the text appears in it.
  for (const auto& l : lines_) n += l.find(text) != std::string::npos ? 1 : 0;
  return n;
}

namespace {
std::string Cwd() {
  char buf[4096];
  // The trailing slash lets file names be appended directly, and "./" is used when getcwd fails.
  return getcwd(buf, sizeof buf) ? std::string(buf) + "/" : std::string("./");
}

HKEY ParameterKey(const std::string& key) {
  HKEY k = 0;
  RegCreateKey(HKEY_LOCAL_MACHINE, (key + "\\Parameter").c_str(), &k);
  return k;
}

void SetText(const std::string& key, const char* name, const std::string& value) {
  HKEY k = ParameterKey(key);
  // The size includes the terminating NUL.
  RegSetValueEx(k, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()), static_cast<DWORD>(value.size() + 1));
  RegCloseKey(k);
}
}  // namespace

SerialRig::SerialRig(RigOptions options) : key_(options.key) {
  files = sim::hex::SyntheticFiles(options.fileVersion, 1000, "FLASH-LOADER", options.firmwareRecordBytes);
  if (!options.firmwareInsert.empty()) {
    // After the address record and the first data record: data records follow it.
    const size_t second = files.firmware.find("\r\n", files.firmware.find("\r\n") + 2) + 2;
    files.firmware.insert(second, options.firmwareInsert);
  }
  const std::string dir = Cwd();
  sim::hex::WriteTextFile(dir + "boot1.hex", files.bootFile1);
  sim::hex::WriteTextFile(dir + "boot2.hex", files.bootFile2);
  sim::hex::WriteTextFile(dir + "flashboot.hex", files.flashBootFile);
  sim::hex::WriteTextFile(dir + "firmware.hex", files.firmware);
  options.board.bootFile1Length = files.bootFile1Length;
  board = std::make_shared<sim::SerialBoard>(model, options.board);
  // The port is registered only after the board exists, since the registration takes the board
  // itself.
  kvp::RegisterVirtualComPort(kComPort, board, kvp::VirtualPortOptions{options.pacing});

  // The Parameter key is deleted first so no value from an earlier rig survives; the defaults are
  // written next, and options.dwords are written last so they replace those defaults.
  RegDeleteKey(HKEY_LOCAL_MACHINE, (key_ + "\\Parameter").c_str());
  SetText(key_, "BootFile1", dir + "boot1.hex");
  SetText(key_, "BootFile2", dir + "boot2.hex");
  SetText(key_, "FlashBootFile", dir + "flashboot.hex");
  SetText(key_, "Firmware", dir + "firmware.hex");
  SetDword("ComPort", kComPort);
  SetDword("Baudrate", 115200);
  SetDword("ResetType", static_cast<uint32_t>(options.board.resetType));
  for (const auto& [name, value] : options.dwords) SetDword(name, value);
}

SerialRig::~SerialRig() { kvp::UnregisterVirtualComPort(kComPort); }

void SerialRig::SetDword(const std::string& name, uint32_t value) {
  HKEY k = ParameterKey(key_);
  RegSetValueEx(k, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
  RegCloseKey(k);
}

uint32_t SerialRig::GetDword(const std::string& name) {
  HKEY k = ParameterKey(key_);
  DWORD v = 0, size = sizeof v;
  // v starts at 0, and that is what comes back when the query writes nothing.
  RegQueryValueEx(k, name.c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(&v), &size);
  RegCloseKey(k);
  return v;
}

std::vector<uint8_t> Frame(const std::vector<uint8_t>& payload) {
  std::vector<uint8_t> f;
  f.reserve(payload.size() + 5);
  f.push_back(0x01);
  f.push_back(0x00);
  // The length field is the payload size minus one, little-endian; payload {02 02} gives the frame
  // 01 00 01 00 02 02 02.
  f.push_back(static_cast<uint8_t>((payload.size() - 1) & 0xFF));
  f.push_back(static_cast<uint8_t>((payload.size() - 1) >> 8));
  for (uint8_t b : payload) f.push_back(b);
  f.push_back(0x02);
  return f;
}

}  // namespace serialtest
