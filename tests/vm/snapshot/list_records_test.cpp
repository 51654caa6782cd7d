// Value lists, call frames, backlog entries, text events and choices.
#include <gtest/gtest.h>

#include "read_helpers.h"
#include "vm/snapshot/vm_records_json.h"

namespace quorel {
namespace {

using testing::accepts;
using testing::read_whole;

using testing::write_with;

// One table row: which list reader to run, as a plain function returning acceptance, the input
// text, and the expected outcome. This lets one table cover five record kinds.
struct Row {
  const char* what;
  bool (*read)(std::string_view);
  const char* text;
  bool accepted;
};

// Captureless wrappers so each list reader fits `Row::read`'s function-pointer type.
bool values(std::string_view t) { return accepts(t, read_vm_values_json); }
bool frames(std::string_view t) { return accepts(t, read_call_stack_json); }
bool backlog(std::string_view t) { return accepts(t, read_backlog_json); }
bool events(std::string_view t) { return accepts(t, read_text_events_json); }
bool choices(std::string_view t) { return accepts(t, read_choices_json); }

// An eight-element text event in array form, left open so each test can append extra elements
// before closing the event and the list with `]]`. It holds the text, raw bytes, two flags and
// four integers.
constexpr const char* kEvent8 = R"(["x",[120],false,false,1,2,3,4)";

// Text events in array form accept 8, 10 or 14 elements and refuse 7 or 15. An explicit null where
// a trailing field may be left out is also refused.
TEST(ListRecordsJson, AcceptsAndRefuses) {
  const std::string ev7 = std::string(R"([["x",[120],false,false,1,2,3]])");
  const std::string ev8 = std::string("[") + kEvent8 + "]]";
  const std::string ev10 = std::string("[") + kEvent8 + ",24,255]]";
  const std::string ev14 = std::string("[") + kEvent8 + ",1,2,3,4,5,6]]";
  const std::string ev15 = std::string("[") + kEvent8 + ",1,2,3,4,5,6,7]]";
  const std::string ev_null = std::string("[") + kEvent8 + ",null]]";
  // Values must be one-key objects, `Int` or `Str` in exact case. Int is a strict i32, and Str is
  // a byte array, never a JSON string. An empty object, two variants, a repeated key, or a bare or
  // array form is refused.
  const Row rows[] = {
      {"empty list", values, " [ ] ", true},
      {"int edges and strs", values,
       R"([{"Int":-2147483648},{"Int":2147483647},{"Str":[]},{"Str":[0,255]}])", true},
      {"spaced value", values, R"([ { "Int" : 1 } ])", true},
      {"null list", values, "null", false},
      {"object list", values, "{}", false},
      {"string list", values, "\"\"", false},
      {"trailing comma", values, R"([{"Int":1},])", false},
      {"int too big", values, R"([{"Int":2147483648}])", false},
      {"int fraction", values, R"([{"Int":1.0}])", false},
      {"int exponent", values, R"([{"Int":1e2}])", false},
      {"int minus zero", values, R"([{"Int":-0}])", false},
      {"int null", values, R"([{"Int":null}])", false},
      {"byte 256", values, R"([{"Str":[256]}])", false},
      {"byte -1", values, R"([{"Str":[-1]}])", false},
      {"str as string", values, R"([{"Str":"ab"}])", false},
      {"bare Int", values, R"(["Int"])", false},
      {"bare Str", values, R"(["Str"])", false},
      {"empty value object", values, "[{}]", false},
      {"lower-case key", values, R"([{"int":5}])", false},
      {"two variants", values, R"([{"Int":5,"Str":[]}])", false},
      {"repeated Int", values, R"([{"Int":5,"Int":6}])", false},
      {"array value", values, R"([["Int",5]])", false},
      {"unterminated", values, R"([{"Int":5})", false},

      {"frame object", frames,
       R"([{"kind":"Procedure","script_name":"a","return_pc":1,"locals":[]}])", true},
      {"frame array", frames, R"([["ScriptCall","a",18446744073709551615,[{"Int":1}]]])", true},
      {"frame kind object", frames,
       R"([{"kind":{"LibraryLoad":null},"script_name":"a","return_pc":1,"locals":[]}])", true},
      {"frame extra key", frames,
       R"([{"kind":"Procedure","x":{"y":[1,{}]},"script_name":"a","return_pc":1,"locals":[]}])",
       true},
      {"frame kind case", frames,
       R"([{"kind":"procedure","script_name":"a","return_pc":1,"locals":[]}])", false},
      {"frame kind value", frames,
       R"([{"kind":{"Procedure":0},"script_name":"a","return_pc":1,"locals":[]}])", false},
      {"frame no locals", frames, R"([{"kind":"Procedure","script_name":"a","return_pc":1}])",
       false},
      {"frame pc -1", frames,
       R"([{"kind":"Procedure","script_name":"a","return_pc":-1,"locals":[]}])", false},
      {"frame pc 1.5", frames,
       R"([{"kind":"Procedure","script_name":"a","return_pc":1.5,"locals":[]}])", false},
      {"frame pc twice", frames,
       R"([{"kind":"Procedure","script_name":"a","return_pc":1,"return_pc":1,"locals":[]}])",
       false},
      {"frame 3 elements", frames, R"([["ScriptCall","a",1]])", false},
      {"frame 5 elements", frames, R"([["ScriptCall","a",1,[],1]])", false},
      {"frame as string", frames, R"(["frame"])", false},

      {"backlog no voice", backlog, R"([{"raw_bytes":[72],"text":"H","closed":true}])", true},
      {"backlog array", backlog, R"([[[72,105],"Hi",null,true]])", true},
      {"backlog voice twice", backlog,
       R"([{"raw_bytes":[],"text":"","voice":null,"voice":"v","closed":true}])", false},
      {"backlog no closed", backlog, R"([{"raw_bytes":[],"text":"","voice":null}])", false},
      {"backlog 3 elements", backlog, R"([[[72],"H",true]])", false},
      {"backlog voice number", backlog, R"([{"raw_bytes":[],"text":"","voice":1,"closed":true}])",
       false},
      {"backlog bytes as string", backlog, R"([{"raw_bytes":"Hi","text":"","closed":true}])",
       false},
      {"backlog record null", backlog, "[null]", false},

      {"event 8 elements", events, ev8.c_str(), true},
      {"event 10 elements", events, ev10.c_str(), true},
      {"event 14 elements", events, ev14.c_str(), true},
      {"event 7 elements", events, ev7.c_str(), false},
      {"event 15 elements", events, ev15.c_str(), false},
      {"event null default", events, ev_null.c_str(), false},
      {"event colour -1", events,
       R"([{"text":"","raw_cp932":[],"is_fullwidth":false,"is_newline":true,"msg_id":0,"target_layer":0,"cursor_x":0,"cursor_y":0,"color_rgb":-1}])",
       false},
      {"event font twice", events,
       R"([{"text":"","raw_cp932":[],"is_fullwidth":false,"is_newline":true,"msg_id":0,"target_layer":0,"cursor_x":0,"cursor_y":0,"font_size":1,"font_size":1}])",
       false},
      {"event no cursor_y", events,
       R"([{"text":"","raw_cp932":[],"is_fullwidth":false,"is_newline":true,"msg_id":0,"target_layer":0,"cursor_x":0}])",
       false},
      {"event flag as 0", events,
       R"([{"text":"","raw_cp932":[],"is_fullwidth":0,"is_newline":true,"msg_id":0,"target_layer":0,"cursor_x":0,"cursor_y":0}])",
       false},

      {"choices", choices, R"([{"choice_id":-1,"label":"a"},[2,"b"]])", true},
      {"choice 1 element", choices, R"([[2]])", false},
      {"choice 3 elements", choices, R"([[2,"b",1]])", false},
      {"choice label twice", choices, R"([{"choice_id":1,"label":"a","label":"b"}])", false},
  };
  // The row's description and text are printed on failure, so a wrong outcome points to its row.
  for (const Row& row : rows) {
    EXPECT_EQ(row.read(row.text), row.accepted) << row.what << ": " << row.text;
  }
}

// Writers emit only object forms with every field, writing null for an absent voice. Str values
// come out as arrays of unsigned byte numbers, so bytes at or above 0x80 survive.
TEST(ListRecordsJson, WritesTheDocumentedForms) {
  EXPECT_EQ(write_with(write_vm_values_json, std::vector<VmValue>{}), "[]");
  EXPECT_EQ(write_with(write_vm_values_json,
                       std::vector<VmValue>{VmValue::of_int(-1),
                                            VmValue::of_str(std::string_view("\x82\xA0")),
                                            VmValue::of_int(0)}),
            R"([{"Int":-1},{"Str":[130,160]},{"Int":0}])");
  EXPECT_EQ(
      write_with(write_call_stack_json, std::vector<CallFrame>{{CallKind::Procedure, "s", 9, {}}}),
      R"([{"kind":"Procedure","script_name":"s","return_pc":9,"locals":[]}])");
  EXPECT_EQ(write_with(write_backlog_json,
                       std::vector<BacklogEntry>{{{72, 105}, "Hi", std::nullopt, true},
                                                 {{}, "", std::string("v.ogg"), false}}),
            R"([{"raw_bytes":[72,105],"text":"Hi","voice":null,"closed":true},)"
            R"({"raw_bytes":[],"text":"","voice":"v.ogg","closed":false}])");
  EXPECT_EQ(write_with(write_choices_json, std::vector<MenuChoiceInfo>{{3, "Yes"}}),
            R"([{"choice_id":3,"label":"Yes"}])");
}

// The array form equals the object form, and a backlog voice left out equals an explicit null;
// member order in the object does not matter.
TEST(ListRecordsJson, ArrayFormsAndDefaultsMatchObjectForms) {
  EXPECT_EQ(read_whole(R"([[[72,105],"Hi",null,true]])", read_backlog_json),
            read_whole(R"([{"closed":true,"text":"Hi","raw_bytes":[72,105]}])", read_backlog_json));
  EXPECT_EQ(
      read_whole(R"([{"raw_bytes":[],"text":"","voice":null,"closed":false}])", read_backlog_json),
      read_whole(R"([{"raw_bytes":[],"text":"","closed":false}])", read_backlog_json));

  // An eight-element event equals the object without the trailing fields, and those fields default
  // to zero.
  const auto eight = read_whole(std::string("[") + kEvent8 + "]]", read_text_events_json);
  const auto object =
      read_whole(R"([{"text":"x","raw_cp932":[120],"is_fullwidth":false,"is_newline":false,)"
                 R"("msg_id":1,"target_layer":2,"cursor_x":3,"cursor_y":4}])",
                 read_text_events_json);
  ASSERT_TRUE(eight && object);
  EXPECT_EQ(*eight, *object);
  EXPECT_EQ((*eight)[0].font_size, 0);
  EXPECT_EQ((*eight)[0].box_bottom, 0);
  // Written back, the defaulted fields are present.
  EXPECT_EQ(write_with(write_text_events_json, *eight),
            R"([{"text":"x","raw_cp932":[120],"is_fullwidth":false,"is_newline":false,)"
            R"("msg_id":1,"target_layer":2,"cursor_x":3,"cursor_y":4,"font_size":0,)"
            R"("color_rgb":0,"box_left":0,"box_top":0,"box_right":0,"box_bottom":0}])");

  // In a ten-element event the ninth and tenth positions fill `font_size` and `color_rgb`;
  // font_size keeps a negative value and color_rgb the full u32 range, while the box fields stay
  // zero.
  const auto ten =
      read_whole(std::string("[") + kEvent8 + ",-1,4294967295]]", read_text_events_json);
  ASSERT_TRUE(ten);
  EXPECT_EQ((*ten)[0].font_size, -1);
  EXPECT_EQ((*ten)[0].color_rgb, 4294967295u);
  EXPECT_EQ((*ten)[0].box_left, 0);

  // The object form of the kind and a full-range u64 `return_pc` read into the same frame as the
  // constructor builds.
  const auto frames = read_whole(
      R"([{"kind":{"LibraryLoad":null},"script_name":"a","return_pc":18446744073709551615,)"
      R"("locals":[{"Str":[1]}]}])",
      read_call_stack_json);
  ASSERT_TRUE(frames);
  EXPECT_EQ((*frames)[0],
            (CallFrame{CallKind::LibraryLoad, "a", UINT64_MAX, {VmValue::of_str(Bytes{1})}}));
}

}  // namespace
}  // namespace quorel
