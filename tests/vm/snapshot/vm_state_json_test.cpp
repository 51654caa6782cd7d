// The VmState record and the snapshot envelope.
#include <gtest/gtest.h>

#include <random>

#include "encoding/encoding.h"
#include "fixtures/snapshot/host_snapshot_fixtures.h"
#include "fixtures/snapshot/vm_state_fixtures.h"
#include "read_helpers.h"
#include "runtime/slot_snapshot/runtime_save_snapshot.h"

namespace quorel {
namespace {

using testing::read_whole;

// The exact text that write_vm_state_json gives for minimal_vm_state: every field present, in
// writer order, compact. minimal_with builds the refusal rows from it, and
// DefaultedFieldsAndUnknownMembers removes members from it, so its order also fixes what those
// edits touch.
constexpr std::string_view kMinimalState =
    R"({"profile":"QuorelGen23","gen1_movie_v0":false,"text_encoding":"ShiftJis",)"
    R"("screen_width":0,"screen_height":0,"script_name":"","pc":0,"eval_stack":[],)"
    R"("call_stack":[],"procs":{},"active_menu_group":0,"menu_groups":{},"flag8":[],)"
    R"("flag16":[],"sysvars":[],"globals":[],"locals":[],"mem_buf":[],"file_buf":[],)"
    R"("backlog_capacity":0,"backlog":[],"one_mes":{"bytes":[]},)"
    R"("save_metadata":{"records":{}},"rng_state":0,"current_line":0,)"
    R"("wait_state":"Running","halted_by_exit":false,"text_events":[],)"
    R"("unhandled_syscalls":[],"varne_111_step":{},"movepanel_step":{},)"
    R"("fob_schedule_step":0,"pending_text_clear":false})";

// The first 28 fields of the minimal state as an array, without brackets.
constexpr std::string_view kMinimal28 =
    R"("QuorelGen23",false,"ShiftJis",0,0,"",0,[],[],{},0,{},[],[],[],[],[],[],[],0,[],)"
    R"({"bytes":[]},{"records":{}},0,0,"Running",false,[])";

// The fixture's JSON for the host part. HostPartIsWrittenCompactInItsFieldOrder shows that it
// reads as a default HostRuntimeSnapshot and that the writer gives exactly this text for one.
constexpr std::string_view kEmptyHost = fixtures::kEmptyHostJson;

// Version 1, then the state, and no host member: the form to_json gives when the snapshot has no
// host part.
std::string envelope(std::string_view state) {
  return "{\"version\":1,\"state\":" + std::string(state) + "}";
}

std::string write_state(const VmState& s) {
  std::string out;
  JsonWriter w(out);
  write_vm_state_json(w, s);
  return out;
}

// `text` with one member's value replaced, or the member removed when
// `value` is empty. Good for the flat texts of these tests only.
std::string with_member(std::string text, std::string_view key, std::string_view value) {
  // The needle ends in a colon, so it matches a key rather than an equal string value. Only the
  // first match is edited, and a missing key leaves the text unchanged.
  const std::string needle = "\"" + std::string(key) + "\":";
  const std::size_t at = text.find(needle);
  if (at == std::string::npos) return text;
  // Scans from the start of the value to the comma or closing bracket that ends it at depth 0.
  // Brackets inside strings are counted too, which is why only flat texts suit it. For "flag8":[],
  // the [ raises depth to 1, the ] lowers it to 0, and the scan stops at the comma.
  std::size_t end = at + needle.size();
  int depth = 0;
  for (; end < text.size(); ++end) {
    const char c = text[end];
    if (c == '{' || c == '[') ++depth;
    if (c == '}' || c == ']') {
      if (depth == 0) break;
      --depth;
    }
    if (c == ',' && depth == 0) break;
  }
  // A non-empty value replaces the span from after the colon up to end, leaving the separator in
  // place.
  if (!value.empty()) {
    text.replace(at + needle.size(), end - at - needle.size(), value);
  } else if (text[end] == ',') {
    text.erase(at, end + 1 - at);
  } else {
    text.erase(at - 1, end - at + 1);  // the last member and the comma before it
  }
  return text;
}

std::string minimal_with(std::string_view key, std::string_view value) {
  return with_member(std::string(kMinimalState), key, value);
}

// The envelope of a snapshot without a host part must match envelope() byte for byte. Reading it
// back must leave host empty rather than defaulted.
TEST(VmStateJson, MinimalStateIsWrittenByteExactAndReadBack) {
  RuntimeSaveSnapshot snap;
  snap.state = fixtures::minimal_vm_state();
  const std::string text = snap.to_json();
  EXPECT_EQ(text, envelope(kMinimalState));
  const auto back = RuntimeSaveSnapshot::from_json(as_bytes(text));
  ASSERT_TRUE(back) << back.error().message();
  EXPECT_EQ(*back, snap);
  EXPECT_FALSE(back->host.has_value());
}

// Searches the written sample text for fragments instead of pinning it whole. Sysvars use the
// one-member value objects, and integer-keyed maps such as procs write their keys as quoted
// decimals, with -1 before 10. movepanel_step keeps its unsigned maximum as full digits, and no
// newline appears anywhere.
TEST(VmStateJson, SampleFieldsTakeTheirForms) {
  const VmState s = fixtures::sample_vm_state();
  const std::string text = write_state(s);
  EXPECT_NE(text.find(R"("sysvars":[{"Int":5},{"Str":[130,160]}])"), std::string::npos);
  EXPECT_NE(text.find(R"("procs":{"-1":{)"), std::string::npos);
  EXPECT_LT(text.find(R"("-1":{"proc_id")"), text.find(R"("10":{"proc_id")"));
  EXPECT_NE(text.find(R"("varne_111_step":{"a":4,"b":-3})"), std::string::npos);
  EXPECT_NE(text.find(R"("movepanel_step":{"panel":18446744073709551615})"), std::string::npos);
  EXPECT_NE(text.find(R"("unhandled_syscalls":[[[-1,5],1],[[3,1],2]])"), std::string::npos);
  EXPECT_EQ(text.find('\n'), std::string::npos);
  EXPECT_EQ(read_whole(text, read_vm_state_json), s);
}

TEST(VmStateJson, RandomStatesRoundTrip) {
  // A fixed seed gives the same 300 random states on every run, so a failure can be repeated from
  // the printed text.
  std::mt19937_64 rng(20261216);
  for (int i = 0; i < 300; ++i) {
    RuntimeSaveSnapshot snap;
    snap.state = fixtures::random_vm_state(rng);
    const std::string text = snap.to_json();
    const auto back = RuntimeSaveSnapshot::from_json(as_bytes(text));
    ASSERT_TRUE(back) << back.error().message() << "\n" << text;
    ASSERT_EQ(back->state, snap.state) << text;
    // And the text is stable: writing what was read gives the same bytes.
    ASSERT_EQ(back->to_json(), text);
  }
}

// A text field holding bytes that are not UTF-8 is still written as output that reads back. Those
// bytes do not survive, though: each of the two comes back as the same three-byte sequence, and
// only ".mes" is kept.
TEST(VmStateJson, NonUtf8TextIsWrittenReadably) {
  VmState s = fixtures::minimal_vm_state();
  s.script_name = "\x82\xA0.mes";  // Shift_JIS bytes where the format stores text
  const auto back = read_whole(write_state(s), read_vm_state_json);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->script_name, "\xEF\xBF\xBD\xEF\xBF\xBD.mes");
}

// Removes each field the reader defaults, asserting that each removal took. It then inserts an
// unknown member with nested values just after the opening brace. The result must equal the
// minimal state, so absent defaulted fields take the minimal values and unknown members are
// skipped whole.
TEST(VmStateJson, DefaultedFieldsAndUnknownMembers) {
  std::string text(kMinimalState);
  for (const char* key :
       {"gen1_movie_v0", "text_encoding", "screen_width", "screen_height", "unhandled_syscalls",
        "varne_111_step", "movepanel_step", "fob_schedule_step", "pending_text_clear"}) {
    text = with_member(text, key, "");
    ASSERT_EQ(text.find(std::string("\"") + key + "\""), std::string::npos) << key;
  }
  text.insert(1, R"("future":{"x":[1,2,{"y":null}]},)");
  const auto back = read_whole(text, read_vm_state_json);
  ASSERT_TRUE(back) << text;
  EXPECT_EQ(*back, fixtures::minimal_vm_state());

  // Non-default values in the same places are read, not defaulted.
  std::string set(kMinimalState);
  // Present values replace the defaults across their full range: a negative width, and the
  // unsigned 64-bit maximum for fob_schedule_step.
  set = with_member(set, "text_encoding", R"("Big5")");
  set = with_member(set, "screen_width", "-3");
  set = with_member(set, "fob_schedule_step", "18446744073709551615");
  const auto read = read_whole(set, read_vm_state_json);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->text_encoding, TextEncoding::Big5);
  EXPECT_EQ(read->screen_width, -3);
  EXPECT_EQ(read->fob_schedule_step, UINT64_MAX);

  // Text-keyed maps: any key text, any order, the later duplicate wins.
  std::string steps(kMinimalState);
  // In this text-keyed map the later "b" wins, and the escaped key reads as its UTF-8 bytes. A
  // duplicate record key, such as the "pc twice" row below, is refused instead. On writing, the
  // keys come out sorted and the non-ASCII key as raw bytes rather than an escape.
  steps = with_member(steps, "varne_111_step", R"({"b":1,"a":2,"b":-3,"\u00e9":4})");
  const auto with_steps = read_whole(steps, read_vm_state_json);
  ASSERT_TRUE(with_steps);
  const std::map<std::string, std::int32_t> expected{{"a", 2}, {"b", -3}, {"\xC3\xA9", 4}};
  EXPECT_EQ(with_steps->varne_111_step, expected);
  EXPECT_NE(write_state(*with_steps)
                .find(R"("varne_111_step":{"a":2,"b":-3,")"
                      "\xC3\xA9"
                      R"(":4})"),
            std::string::npos);
}

// Each row is one edit the reader must refuse. A field that may be left out, such as screen_width,
// still may not be null. Integer map keys must be plain decimals, so "04" fails. The array form
// takes 28 to 33 elements, so 27 and 34 both fail.
TEST(VmStateJson, Refusals) {
  struct Row {
    const char* what;
    std::string text;
  };
  const Row rows[] = {
      {"pc twice", minimal_with("pc", "0,\"pc\":0")},
      {"no pc", minimal_with("pc", "")},
      {"pc -1", minimal_with("pc", "-1")},
      {"pc 1.5", minimal_with("pc", "1.5")},
      {"pc string", minimal_with("pc", "\"5\"")},
      {"flag8 256", minimal_with("flag8", "[256]")},
      {"flag16 65536", minimal_with("flag16", "[65536]")},
      {"no profile", minimal_with("profile", "")},
      {"profile lower case", minimal_with("profile", "\"quorelgen23\"")},
      {"no script name", minimal_with("script_name", "")},
      {"no wait state", minimal_with("wait_state", "")},
      {"no text events", minimal_with("text_events", "")},
      {"no call stack", minimal_with("call_stack", "")},
      {"unhandled null", minimal_with("unhandled_syscalls", "null")},
      {"screen width null", minimal_with("screen_width", "null")},
      {"encoding null", minimal_with("text_encoding", "null")},
      {"eval stack null", minimal_with("eval_stack", "null")},
      {"procs key 04", minimal_with("procs", R"({"04":[1,"a",1,1,1]})")},
      {"step map null value", minimal_with("varne_111_step", R"({"a":null})")},
      {"step map negative count", minimal_with("movepanel_step", R"({"a":-1})")},
      {"sysvars bare string", minimal_with("sysvars", R"(["Int"])")},
      {"trailing comma", minimal_with("pending_text_clear", "false,")},
      {"key not a string", "{profile:1}"},
      {"array 27", "[" + std::string(kMinimal28).substr(0, kMinimal28.rfind(',')) + "]"},
      {"array 34", "[" + std::string(kMinimal28) + R"(,[],{},{},0,false,1])"},
      {"state as string", "\"state\""},
  };
  // Each text is refused on its own and again inside an otherwise valid envelope, so a bad state
  // fails the whole load.
  for (const Row& row : rows) {
    EXPECT_FALSE(read_whole(row.text, read_vm_state_json).has_value())
        << row.what << ": " << row.text;
    // The envelope refuses the whole text.
    EXPECT_FALSE(RuntimeSaveSnapshot::from_json(as_bytes(envelope(row.text)))) << row.what;
  }
}

// The five trailing fields, unhandled_syscalls through pending_text_clear, are optional in array
// form. Both 28 and 33 elements read as the minimal state, and 30 elements fill only the first two
// of those fields.
TEST(VmStateJson, ArrayForms) {
  const VmState minimal = fixtures::minimal_vm_state();
  EXPECT_EQ(read_whole("[" + std::string(kMinimal28) + "]", read_vm_state_json), minimal);
  EXPECT_EQ(read_whole("[" + std::string(kMinimal28) + R"(,[],{},{},0,false])", read_vm_state_json),
            minimal);
  VmState with_steps = minimal;
  with_steps.unhandled_syscalls[{1, 2}] = 3;
  with_steps.varne_111_step["k"] = -1;
  EXPECT_EQ(
      read_whole("[" + std::string(kMinimal28) + R"(,[[[1,2],3]],{"k":-1}])", read_vm_state_json),
      with_steps);
}

// RuntimeSaveSnapshot and VmSnapshot read the same texts by different rules. VmSnapshot ignores
// what the host member holds, but it refuses any version other than 1 and any third array element.
// RuntimeSaveSnapshot reads the host part strictly and accepts version 7, but not -1. The array
// form is [version, state] or [version, state, host].
TEST(SnapshotEnvelope, HostPartAndVersions) {
  const std::string state(kMinimalState);
  struct Row {
    const char* what;
    std::string text;
    bool runtime_ok;
    bool vm_ok;
    bool has_host;
  };
  const Row rows[] = {
      {"plain", envelope(state), true, true, false},
      {"host null", R"({"version":1,"state":)" + state + R"(,"host":null})", true, true, false},
      {"host record", R"({"host":)" + std::string(kEmptyHost) + R"(,"version":1,"state":)" + state +
       "}", true, true, true},
      {"host missing its keys", R"({"host":{ "a" : [1, "x y"] },"version":1,"state":)" + state +
       "}", false, true, false},
      {"host with a bad bus", R"({"version":1,"state":)" + state + R"(,"host":)" +
       with_member(std::string(kEmptyHost), "active_audio",
                   R"([{"bus":"Radio","channel":0,"filename":"a","looping":true}])") + "}",
       false, true, false},
      {"host as number", R"({"version":1,"state":)" + state + R"(,"host":5})", false, true, false},
      {"version 7", R"({"version":7,"state":)" + state + "}", true, false, false},
      {"version -1", R"({"version":-1,"state":)" + state + "}", false, false, false},
      {"no version", R"({"state":)" + state + "}", false, false, false},
      {"no state", R"({"version":1})", false, false, false},
      {"state twice", R"({"version":1,"state":)" + state + R"(,"state":)" + state + "}", false,
       false, false},
      {"array of 2", "[1," + state + "]", true, true, false},
      {"array of 3", "[1," + state + ",null]", true, false, false},
      {"array of 3 with host", "[1," + state + "," + std::string(kEmptyHost) + "]", true, false,
       true},
      {"array of 3 with a bad host", "[1," + state + ",[1]]", false, false, false},
      {"array of 1", "[1]", false, false, false},
      {"array of 4", "[1," + state + ",null,null]", false, false, false},
      {"trailing spaces", envelope(state) + " \n\r\t", true, true, false},
      {"second document", envelope(state) + envelope(state), false, false, false},
      {"trailing byte", envelope(state) + "x", false, false, false},
      {"empty input", "", false, false, false},
      {"a number", "1", false, false, false},
      {"other keys", R"({"x":[{}],"version":1,"state":)" + state + "}", true, true, false},
  };
  // has_host is checked only when the full load succeeded.
  for (const Row& row : rows) {
    const auto runtime = RuntimeSaveSnapshot::from_json(as_bytes(row.text));
    EXPECT_EQ(runtime.ok(), row.runtime_ok) << row.what;
    if (runtime) {
      EXPECT_EQ(runtime->host.has_value(), row.has_host) << row.what;
    }
    EXPECT_EQ(VmSnapshot::from_json(as_bytes(row.text)).ok(), row.vm_ok) << row.what;
  }
}

// A version mismatch is InvalidSaveData, with a message naming both versions. Text that stops
// mid-document is a Serialization error.
TEST(SnapshotEnvelope, ErrorsAreTheVmErrors) {
  const auto v7 = VmSnapshot::from_json(
      as_bytes(R"({"version":7,"state":)" + std::string(kMinimalState) + "}"));
  ASSERT_FALSE(v7);
  EXPECT_EQ(v7.error().kind, VmError::Kind::InvalidSaveData);
  EXPECT_EQ(v7.error().detail, "unsupported VmSnapshot version 7 (expected 1)");

  const auto bad = VmSnapshot::from_json(as_bytes("{\"version\":1,"));
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().kind, VmError::Kind::Serialization);

  // A version other than 1 still loads a slot: only the describer cares.
  const auto loaded = RuntimeSaveSnapshot::from_json(
      as_bytes(R"({"version":7,"state":)" + std::string(kMinimalState) + "}"));
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->version, 7u);
}

// Whitespace inside the host part is accepted on reading. Writing puts host last in the envelope,
// compact, with exactly the fixture's text.
TEST(SnapshotEnvelope, HostPartIsWrittenCompactInItsFieldOrder) {
  std::string spaced(kEmptyHost);
  spaced.insert(1, " \n ");
  const auto snap = RuntimeSaveSnapshot::from_json(
      as_bytes(R"({"version":1,"state":)" + std::string(kMinimalState) + R"(,"host":)" + spaced + "}"));
  ASSERT_TRUE(snap);
  ASSERT_TRUE(snap->host);
  EXPECT_EQ(*snap->host, HostRuntimeSnapshot{});
  EXPECT_TRUE(snap->to_json().ends_with(",\"host\":" + std::string(kEmptyHost) + "}"));
}

}  // namespace
}  // namespace quorel
