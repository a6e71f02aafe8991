/*
 * Reads the simulated board's scenario from two name-keyed lookups, one for numbers and one for
 * text, and formats logged requests as text lines. RegistrySettings binds the lookups to the
 * platform settings key. ApplyScenarioSettings only calls the lookups in the SettingsSource it is
 * given, so a test can pass its own. Each accepted value is written into the scenario. Each
 * refused value leaves the scenario's value as it was and adds a message to the returned list.
 */
#include "PluginSettings.h"

#include <platform/hardware.h>
#include <platform/registry.h>
#include <platform/unique.h>

#include <cctype>

namespace simplugin {

namespace {

const char* OutcomeName(sim::Outcome outcome) {
  switch (outcome) {
    case sim::Outcome::Reply: return "reply";
    case sim::Outcome::Busy: return "busy";
    case sim::Outcome::Nack: return "nack";
    case sim::Outcome::Silence: return "silence";
    case sim::Outcome::Malformed: return "malformed";
    case sim::Outcome::EmptyEvent: return "empty-event";
  }
  // Reached only by a value outside the enumerators listed above.
  return "?";
}

// " %02X" of each byte. A record's reply holds a few thousand bytes and the board answers tens of
// requests a second in the program's own process, so the digits come from a table.
void AppendHex(std::string& line, const std::vector<uint8_t>& bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  // The line grows once by three characters per byte, and the loop fills them in place: {0x05,
  // 0xA1} appends " 05 A1".
  size_t at = line.size();
  line.resize(at + 3 * bytes.size());
  for (uint8_t b : bytes) {
    line[at++] = ' ';
    line[at++] = kDigits[b >> 4];
    line[at++] = kDigits[b & 0x0F];
  }
}

}  // namespace

SettingsSource RegistrySettings() {
  SettingsSource source;
  // An unopenable key, a missing value or a type other than REG_DWORD all give nullopt, which the
  // callers treat as "not set".
  source.dword = [](const char* name) -> std::optional<uint32_t> {
    kvp::UniqueHKey key;
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, kvp::kPlatformSettingsKey, 0, KEY_READ, key.put()) != ERROR_SUCCESS) {
      return std::nullopt;
    }
    DWORD value = 0, size = sizeof value, type = 0;
    if (RegQueryValueEx(key.get(), name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) != ERROR_SUCCESS ||
        type != REG_DWORD) {
      return std::nullopt;
    }
    return value;
  };
  source.text = [](const char* name) -> std::optional<std::string> {
    kvp::UniqueHKey key;
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, kvp::kPlatformSettingsKey, 0, KEY_READ, key.put()) != ERROR_SUCCESS) {
      return std::nullopt;
    }
    char text[1024] = {};
    // One byte is held back, so the zeroed buffer keeps a terminating zero even when the value
    // fills it. A value too long for the buffer makes the query fail, so it counts as not set.
    DWORD size = sizeof text - 1, type = 0;
    if (RegQueryValueEx(key.get(), name, nullptr, &type, reinterpret_cast<BYTE*>(text), &size) != ERROR_SUCCESS ||
        type != REG_SZ) {
      return std::nullopt;
    }
    return std::string(text);
  };
  return source;
}

// Commas and whitespace only separate numbers; any other character fails. For example, "3, 3,4"
// with count 3 gives {3,3,4}, and "1-2" fails at the '-'. On failure `codes` is left untouched.
bool ParseProbeCodes(const std::string& text, size_t count, std::vector<uint8_t>& codes) {
  std::vector<uint8_t> parsed;
  size_t i = 0;
  while (i < text.size()) {
    const unsigned char ch = static_cast<unsigned char>(text[i]);
    if (ch == ',' || std::isspace(ch)) {
      ++i;
      continue;
    }
    if (!std::isdigit(ch)) return false;
    unsigned value = 0;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
      value = value * 10 + static_cast<unsigned>(text[i] - '0');
      // Checked after every digit, so a long run of digits is refused before the unsigned value
      // can wrap.
      if (value > 255) return false;
      ++i;
    }
    parsed.push_back(static_cast<uint8_t>(value));
  }
  if (parsed.size() != count) return false;
  codes = std::move(parsed);
  return true;
}

std::vector<std::string> ApplyScenarioSettings(const SettingsSource& settings, sim::BoardScenario& scenario) {
  std::vector<std::string> refused;
  if (auto tester = settings.dword("SimulatedEngineTester")) {
    if (*tester == 0) {
      scenario.engineTesterAttached = false;
    } else if (*tester == 1 || *tester == 7 || *tester == 23) {
      scenario.engineTesterAttached = true;
      scenario.engineTesterIdentity = static_cast<uint8_t>(*tester == 23 ? 23 : 7);
    } else {
      refused.push_back("SimulatedEngineTester: 0, 1, 7 or 23 expected");
    }
  }
  if (auto hardware = settings.dword("SimulatedHardwareByte")) {
    if (*hardware <= 1) {
      scenario.hardwareByte = static_cast<uint8_t>(*hardware);
    } else {
      refused.push_back("SimulatedHardwareByte: 0 or 1 expected");
    }
  }
  // Reused by both probe settings. A successful parse returns exactly the array's size, so the
  // copy always fills the whole array.
  std::vector<uint8_t> codes;
  if (auto inputs = settings.text("SimulatedInputProbes")) {
    if (ParseProbeCodes(*inputs, scenario.inputProbeCodes.size(), codes)) {
      std::copy(codes.begin(), codes.end(), scenario.inputProbeCodes.begin());
    } else {
      refused.push_back("SimulatedInputProbes: ten codes 0..255 expected");
    }
  }
  if (auto channels = settings.text("SimulatedChannelProbes")) {
    if (ParseProbeCodes(*channels, scenario.channelProbeCodes.size(), codes)) {
      std::copy(codes.begin(), codes.end(), scenario.channelProbeCodes.begin());
    } else {
      refused.push_back("SimulatedChannelProbes: two codes 0..255 expected");
    }
  }
  // The engine: the cylinder count first, the weak cylinders are checked against it.
  const auto inRange = [&](const char* name, uint32_t low, uint32_t high) -> std::optional<uint32_t> {
    auto value = settings.dword(name);
    if (!value) return std::nullopt;
    if (*value >= low && *value <= high) return value;
    refused.push_back(std::string(name) + ": " + std::to_string(low) + ".." + std::to_string(high) + " expected");
    return std::nullopt;
  };
  sim::EngineScenario& engine = scenario.engine;
  if (auto rpm = inRange("SimulatedEngineRpm", 0, 20000)) engine.rpm = *rpm;
  if (auto cylinders = inRange("SimulatedEngineCylinders", 1, sim::kMaxEngineCylinders)) {
    engine.cylinders = static_cast<int>(*cylinders);
  }
  // Read after the cylinder setting is applied: with cylinders set to 6, a weak cylinder of 6 is
  // taken, and 7 is refused with "0..6 expected".
  const uint32_t cylinders = static_cast<uint32_t>(engine.cylinders);
  if (auto weak = inRange("SimulatedWeakCylinder", 0, cylinders)) engine.weakCylinder = static_cast<int>(*weak);
  if (auto kv = inRange("SimulatedWeakCylinderKilovolts", 0, 50)) engine.weakCylinderKilovolts = *kv;
  if (auto weak = inRange("SimulatedLeakWeakCylinder", 0, cylinders)) {
    scenario.leak.weakCylinder = static_cast<int>(*weak);
  }
  // Whole percent to a fraction: 40 becomes 0.4.
  if (auto percent = inRange("SimulatedLeakWeakPercent", 0, 100)) scenario.leak.weakCompression = *percent / 100.0;
  if (auto amps = inRange("SimulatedClampAmps", 0, 1000)) engine.clampAmps = *amps;
  if (auto delay = inRange("SimulatedReplyDelayMs", 0, 10000)) scenario.replyDelayMs = *delay;
  // Only the value 1 acts; any other value is ignored without a message. Every command's fault is
  // replaced with silence.
  if (auto silent = settings.dword("SimulatedSilent"); silent && *silent == 1) {
    sim::CommandFault silence;
    silence.fault.kind = sim::FaultKind::Silence;
    for (int command = 0; command < 256; ++command) scenario.commandFaults[static_cast<uint8_t>(command)] = silence;
  }
  return refused;
}

std::string FormatRequestLine(const sim::LoggedRequest& request) {
  // For request 12 with payload 05 04, answered by a reply of 06, this builds "12 05 04 -> reply
  // 06"; a silent request ends after its outcome name.
  std::string line = std::to_string(request.number);
  AppendHex(line, request.payload);
  line += " -> ";
  line += OutcomeName(request.outcome);
  AppendHex(line, request.reply);
  return line;
}

}  // namespace simplugin
