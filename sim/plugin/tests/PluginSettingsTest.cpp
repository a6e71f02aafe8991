// The plug-in's scenario values: each one read into the board's scenario, malformed ones refused
// with the default kept, and the request log's lines from the board's observer.
#include "../PluginSettings.h"

#include <gtest/gtest.h>

#include <cstdio>

#include <map>
#include <string>

namespace {

// Stands in for the settings store with two maps keyed by setting name, one for 32-bit numbers and
// one for texts. A name missing from its map reads as nullopt, which is how the cases say "nothing
// set".
struct FakeSettings {
  std::map<std::string, uint32_t> dwords;
  std::map<std::string, std::string> texts;
  // The returned lambdas capture this, so the SettingsSource is only usable while this
  // FakeSettings lives. Each test calls Source() on a case or local that outlives the
  // ApplyScenarioSettings call.
  simplugin::SettingsSource Source() const {
    simplugin::SettingsSource s;
    s.dword = [this](const char* name) -> std::optional<uint32_t> {
      auto it = dwords.find(name);
      return it == dwords.end() ? std::nullopt : std::optional<uint32_t>(it->second);
    };
    s.text = [this](const char* name) -> std::optional<std::string> {
      auto it = texts.find(name);
      return it == texts.end() ? std::nullopt : std::optional<std::string>(it->second);
    };
    return s;
  }
};

// Accepted text holds exactly count numbers in 0..255, separated by commas or spaces, and may have
// spaces around them. The refused cases cover one number too many ("3,3,3"), one too few ("3"),
// 256, a negative number, a letter and empty text.
TEST(PluginSettings, ProbeCodeLists) {
  struct Case {
    const char* text;
    size_t count;
    bool ok;
    std::vector<uint8_t> codes;
  } cases[] = {
      {"3,3", 2, true, {3, 3}},
      {" 1, 2 ", 2, true, {1, 2}},
      {"3 3 4 4 36 52 68 19 37 69", 10, true, {3, 3, 4, 4, 36, 52, 68, 19, 37, 69}},
      {"3,3,3", 2, false, {}},
      {"3", 2, false, {}},
      {"3,256", 2, false, {}},
      {"3,-1", 2, false, {}},
      {"3,x", 2, false, {}},
      {"", 2, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<uint8_t> codes;
    EXPECT_EQ(simplugin::ParseProbeCodes(c.text, c.count, codes), c.ok);
    // The output is compared only on success: refused cases list no codes, and what a refusal
    // leaves in the vector is not part of the contract checked here.
    if (c.ok) {
      EXPECT_EQ(codes, c.codes);
    }
  }
}

// Each case applies its settings to a fresh default BoardScenario and counts the refused names.
// For example, SimulatedEngineTester 1 attaches the tester with identity 7, while 5 is refused and
// leaves the tester detached with the default identity 7.
TEST(PluginSettings, ScenarioValues) {
  struct Case {
    const char* name;
    FakeSettings settings;
    bool attached;
    int identity;
    int hardware;
    int input4, channelB;
    bool silent;
    size_t refused;
  } cases[] = {
      {"nothing set: defaults", {}, false, 7, 0, 36, 3, false, 0},
      {"engine tester 23", {{{"SimulatedEngineTester", 23}}, {}}, true, 23, 0, 36, 3, false, 0},
      {"engine tester 1 stands for 7", {{{"SimulatedEngineTester", 1}}, {}}, true, 7, 0, 36, 3, false, 0},
      {"engine tester 5 refused", {{{"SimulatedEngineTester", 5}}, {}}, false, 7, 0, 36, 3, false, 1},
      {"reduced variant", {{{"SimulatedHardwareByte", 1}}, {}}, false, 7, 1, 36, 3, false, 0},
      {"hardware byte 2 refused", {{{"SimulatedHardwareByte", 2}}, {}}, false, 7, 0, 36, 3, false, 1},
      {"probe codes", {{}, {{"SimulatedInputProbes", "3,3,4,4,52,52,68,19,37,69"}, {"SimulatedChannelProbes", "3 4"}}},
       false, 7, 0, 52, 4, false, 0},
      {"short probe list refused", {{}, {{"SimulatedInputProbes", "3,3"}}}, false, 7, 0, 36, 3, false, 1},
      {"silent board", {{{"SimulatedSilent", 1}}, {}}, false, 7, 0, 36, 3, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim::BoardScenario scenario;
    // A fresh scenario per case keeps an earlier case's values from leaking into the defaults the
    // next case expects.
    auto refused = simplugin::ApplyScenarioSettings(c.settings.Source(), scenario);
    EXPECT_EQ(refused.size(), c.refused);
    EXPECT_EQ(scenario.engineTesterAttached, c.attached);
    EXPECT_EQ(scenario.engineTesterIdentity, c.identity);
    EXPECT_EQ(scenario.hardwareByte, c.hardware);
    // Only one slot of each list is checked. In the "probe codes" case, "3,3,4,4,52,..." puts 52
    // at index 4 and "3 4" puts 4 at index 1; otherwise the defaults 36 and 3 remain.
    EXPECT_EQ(scenario.inputProbeCodes[4], c.input4);
    EXPECT_EQ(scenario.channelProbeCodes[1], c.channelB);
    // A silent board shows up as 256 command faults, one per possible value; any other case has
    // none.
    EXPECT_EQ(scenario.commandFaults.size(), c.silent ? 256u : 0u);
  }
}

// The engine on the engine-tester module: its speed, cylinders, weak spark and the leak
// recording's weak compression; a weak cylinder is checked against the count read with it.
TEST(PluginSettings, EngineValues) {
  // The weak cylinder is validated against the cylinder count read with it. Cylinder 8 of 8 is
  // accepted, while cylinder 5 against the default 4 is refused. In the last case both leak values
  // are refused independently, giving 2.
  struct Case {
    const char* name;
    FakeSettings settings;
    double rpm;
    int cylinders, weak;
    double weakKilovolts;
    int leakWeak;
    double leakCompression;
    size_t refused;
  } cases[] = {
      {"nothing set: defaults", {}, 800, 4, 0, 5.0, 0, 0.5, 0},
      {"running engine, cylinder 3 weak",
       {{{"SimulatedEngineRpm", 3000}, {"SimulatedEngineCylinders", 4}, {"SimulatedWeakCylinder", 3},
         {"SimulatedWeakCylinderKilovolts", 4}},
        {}},
       3000, 4, 3, 4.0, 0, 0.5, 0},
      {"engine stands", {{{"SimulatedEngineRpm", 0}}, {}}, 0, 4, 0, 5.0, 0, 0.5, 0},
      {"too fast refused", {{{"SimulatedEngineRpm", 20001}}, {}}, 800, 4, 0, 5.0, 0, 0.5, 1},
      {"eight cylinders, the last weak", {{{"SimulatedEngineCylinders", 8}, {"SimulatedWeakCylinder", 8}}, {}}, 800,
       8, 8, 5.0, 0, 0.5, 0},
      {"no cylinders refused", {{{"SimulatedEngineCylinders", 0}}, {}}, 800, 4, 0, 5.0, 0, 0.5, 1},
      {"nine cylinders refused", {{{"SimulatedEngineCylinders", 9}}, {}}, 800, 4, 0, 5.0, 0, 0.5, 1},
      {"weak cylinder beyond the count refused", {{{"SimulatedWeakCylinder", 5}}, {}}, 800, 4, 0, 5.0, 0, 0.5, 1},
      {"weak spark above 50 kV refused", {{{"SimulatedWeakCylinderKilovolts", 51}}, {}}, 800, 4, 0, 5.0, 0, 0.5, 1},
      {"leak: cylinder 2 at 40 %", {{{"SimulatedLeakWeakCylinder", 2}, {"SimulatedLeakWeakPercent", 40}}, {}}, 800,
       4, 0, 5.0, 2, 0.4, 0},
      {"leak: cylinder 6 of six", {{{"SimulatedEngineCylinders", 6}, {"SimulatedLeakWeakCylinder", 6}}, {}}, 800, 6,
       0, 5.0, 6, 0.5, 0},
      {"leak: beyond the count and above 100 % refused",
       {{{"SimulatedLeakWeakCylinder", 5}, {"SimulatedLeakWeakPercent", 101}}, {}}, 800, 4, 0, 5.0, 0, 0.5, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim::BoardScenario scenario;
    const auto refused = simplugin::ApplyScenarioSettings(c.settings.Source(), scenario);
    EXPECT_EQ(refused.size(), c.refused);
    EXPECT_EQ(scenario.engine.rpm, c.rpm);
    EXPECT_EQ(scenario.engine.cylinders, c.cylinders);
    EXPECT_EQ(scenario.engine.weakCylinder, c.weak);
    EXPECT_EQ(scenario.engine.weakCylinderKilovolts, c.weakKilovolts);
    EXPECT_EQ(scenario.leak.weakCylinder, c.leakWeak);
    // The leak compression comes from a percentage, so 40 becomes 0.4. It is compared within a few
    // ulps rather than exactly.
    EXPECT_DOUBLE_EQ(scenario.leak.weakCompression, c.leakCompression);
  }
}

// The current through the clamp of the module's current channel, in whole amperes.
TEST(PluginSettings, ClampCurrent) {
  // The accepted range is 0..1000 A inclusive. A refused 1001 leaves the default of no current.
  struct Case {
    const char* name;
    FakeSettings settings;
    double amps;
    size_t refused;
  } const cases[] = {
      {"nothing set: no current", {}, 0.0, 0},
      {"4 A", {{{"SimulatedClampAmps", 4}}, {}}, 4.0, 0},
      {"1000 A", {{{"SimulatedClampAmps", 1000}}, {}}, 1000.0, 0},
      {"above 1000 A refused", {{{"SimulatedClampAmps", 1001}}, {}}, 0.0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim::BoardScenario scenario;
    const auto refused = simplugin::ApplyScenarioSettings(c.settings.Source(), scenario);
    EXPECT_EQ(refused.size(), c.refused);
    EXPECT_EQ(scenario.engine.clampAmps, c.amps);
  }
}

// A logged line writes every byte of the request and of the reply as " %02X": all 256 values,
// in a reply as long as a record's.
TEST(PluginSettings, RequestLogLineWritesEveryByteInHex) {
  sim::LoggedRequest request;
  request.number = 4711;
  request.payload = {0x11, 0x00, 0xFF, 0x0A};
  request.outcome = sim::Outcome::Reply;
  // Within each run of 256 bytes, i*7 mod 256 takes every value once because 7 is odd. The i/256
  // term shifts each run, so the eight runs differ.
  for (int i = 0; i < 2048; ++i) request.reply.push_back(static_cast<uint8_t>(i * 7 + i / 256));
  std::string expected = "4711";
  // The buffer holds " XX" plus the terminator, exactly one formatted byte.
  char hex[4];
  for (uint8_t b : request.payload) {
    std::snprintf(hex, sizeof hex, " %02X", b);
    expected += hex;
  }
  expected += " -> reply";
  for (uint8_t b : request.reply) {
    std::snprintf(hex, sizeof hex, " %02X", b);
    expected += hex;
  }
  // The expected line is the number, the payload bytes, " -> reply", then the reply bytes.
  EXPECT_EQ(simplugin::FormatRequestLine(request), expected);
}

// How long after its request every answer of the board is due.
TEST(PluginSettings, ReplyDelay) {
  // The delay range is 0..10000 ms. A refused 10001 keeps 0, meaning the board answers at once.
  struct Case {
    const char* name;
    FakeSettings settings;
    uint32_t delayMs;
    size_t refused;
  } const cases[] = {
      {"nothing set: at once", {}, 0, 0},
      {"300 ms", {{{"SimulatedReplyDelayMs", 300}}, {}}, 300, 0},
      {"above 10 s refused", {{{"SimulatedReplyDelayMs", 10001}}, {}}, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim::BoardScenario scenario;
    const auto refused = simplugin::ApplyScenarioSettings(c.settings.Source(), scenario);
    EXPECT_EQ(refused.size(), c.refused);
    EXPECT_EQ(scenario.replyDelayMs, c.delayMs);
  }
}

// Requests are numbered from 1 by the board. The first request gets some answer, so only its
// prefix is checked. Once SimulatedSilent is applied, the second is logged as "silence". The third
// runs with the observer removed and adds no line, so there are exactly two.
TEST(PluginSettings, SilentBoardAndRequestLogLines) {
  sim::BoardModel board;
  std::vector<std::string> lines;
  board.SetRequestObserver([&](const sim::LoggedRequest& r) { lines.push_back(simplugin::FormatRequestLine(r)); });
  const uint8_t info[] = {0x04, 0x00};
  board.Handle(info);
  FakeSettings settings;
  settings.dwords["SimulatedSilent"] = 1;
  // Update hands the board's own scenario to the lambda. The list of refused names is not needed
  // here.
  board.Update([&](sim::BoardScenario& s) { simplugin::ApplyScenarioSettings(settings.Source(), s); });
  EXPECT_EQ(board.Handle(info).outcome, sim::Outcome::Silence);
  board.SetRequestObserver(nullptr);
  board.Handle(info);
  ASSERT_EQ(lines.size(), 2u);
  // rfind with position 0 returns 0 only if the line starts with the prefix.
  EXPECT_EQ(lines[0].rfind("1 04 00 -> ", 0), 0u) << lines[0];
  EXPECT_EQ(lines[1], "2 04 00 -> silence");
}

}  // namespace
