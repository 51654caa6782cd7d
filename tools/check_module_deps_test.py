#!/usr/bin/env python3
"""Tests of check_module_deps.py on small trees built in a temporary folder."""
import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.dont_write_bytecode = True
import check_module_deps  # noqa: E402

# Two modules below a third: common <- text <- view, and a fixture library and
# a test above them.
BASE_TREE = {
    "src/common/CMakeLists.txt": "quorel_module(common)\n",
    "src/common/bytes.h": "#pragma once\n",
    "src/text/CMakeLists.txt": "quorel_module(text DEPS quorel_common)\n",
    "src/text/text.h": '#pragma once\n#include "common/bytes.h"\n',
    "src/view/CMakeLists.txt": "# draws text\nquorel_module(view DEPS quorel_text)\n",
    "src/view/view.h": '#pragma once\n#include "text/text.h"\n',
    "src/view/view.cpp": '#include "text/text.h"\n#include "common/bytes.h"\n#include <vector>\n',
    "tools/fixtures/text/CMakeLists.txt": "quorel_fixtures(text DEPS quorel_text)\n",
    "tools/fixtures/text/writer.h": '#pragma once\n#include "text/text.h"\n',
    "tests/view/CMakeLists.txt": "quorel_test(view DEPS quorel_view)\n"
                                 "target_link_libraries(test_view PRIVATE quorel_fixtures_text)\n",
    "tests/view/view_test.cpp": '#include "view/view.h"\n#include "fixtures/text/writer.h"\n',
}


def build_tree(root, files):
    for rel, text in files.items():
        path = os.path.join(root, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)


def faults_for(changes):
    files = dict(BASE_TREE)
    files.update(changes)
    with tempfile.TemporaryDirectory() as root:
        build_tree(root, {k: v for k, v in files.items() if v is not None})
        _, faults = check_module_deps.check(root)
        return faults


class CheckModuleDeps(unittest.TestCase):
    def test_declared_and_transitive_includes_pass(self):
        self.assertEqual(faults_for({}), [])

    def test_faults_name_file_line_and_units(self):
        cases = [
            ("an include of a module above",
             {"src/text/text.cpp": '#include "text/text.h"\n#include "view/view.h"\n'},
             'src/text/text.cpp:2: includes "view/view.h" of quorel_view, which is not among '
             "the dependencies of quorel_text"),
            ("a sibling module never declared",
             {"src/other/CMakeLists.txt": "quorel_module(other DEPS quorel_common)\n",
              "src/other/other.cpp": '\n\n#include "text/text.h"\n'},
             'src/other/other.cpp:3: includes "text/text.h" of quorel_text, which is not among '
             "the dependencies of quorel_other"),
            ("a fixture header the test does not link",
             {"tests/view/CMakeLists.txt": "quorel_test(view DEPS quorel_view)\n"},
             'tests/view/view_test.cpp:2: includes "fixtures/text/writer.h" of '
             "quorel_fixtures_text, which is not among the dependencies of test_view"),
            ("a module that depends on a fixture library",
             {"src/view/CMakeLists.txt": "quorel_module(view DEPS quorel_text "
                                         "quorel_fixtures_text)\n"},
             "src/view/CMakeLists.txt:1: module quorel_view depends on quorel_fixtures_text, "
             "which is not a module under src/"),
            ("a dependency nobody declares",
             {"src/view/CMakeLists.txt": "quorel_module(view DEPS quorel_text quorel_txt)\n"},
             "src/view/CMakeLists.txt:1: quorel_view depends on quorel_txt, which no folder "
             "declares"),
        ]
        for what, changes, want in cases:
            with self.subTest(what):
                self.assertIn(want, faults_for(changes))

    def test_a_declared_cycle_is_a_fault(self):
        faults = faults_for(
            {"src/common/CMakeLists.txt": "quorel_module(common DEPS quorel_view)\n"})
        self.assertIn("src/common/CMakeLists.txt: dependency cycle: quorel_common -> quorel_view "
                      "-> quorel_text -> quorel_common", faults)

    def test_an_include_list_narrows_what_a_module_may_include(self):
        # view may include text/text.h alone: common is reached through text
        # but not listed, and a second header of text is not listed either.
        narrowed = {
            "src/view/CMakeLists.txt": "quorel_module(view DEPS quorel_text\n"
                                       "  INCLUDES text/text.h)\n",
            "src/text/inner.h": "#pragma once\n",
        }
        self.assertEqual(faults_for(dict(narrowed, **{"src/view/view.cpp":
                                                      '#include "text/text.h"\n'})), [])
        cases = [
            ("a header of a module reached only through the listed one",
             {"src/view/view.cpp": '#include "text/text.h"\n#include "common/bytes.h"\n'},
             'src/view/view.cpp:2: includes "common/bytes.h" of quorel_common, which is not on '
             "the include list of quorel_view"),
            ("an unlisted header of the listed module",
             {"src/view/view.cpp": '#include "text/inner.h"\n'},
             'src/view/view.cpp:1: includes "text/inner.h" of quorel_text, which is not on the '
             "include list of quorel_view"),
        ]
        for what, changes, want in cases:
            with self.subTest(what):
                self.assertIn(want, faults_for(dict(narrowed, **changes)))
        whole = {"src/view/CMakeLists.txt": "quorel_module(view DEPS quorel_text INCLUDES "
                                            "quorel_text quorel_common)\n"}
        self.assertEqual(faults_for(whole), [])
        outside = {"src/text/CMakeLists.txt": "quorel_module(text DEPS quorel_common "
                                              "INCLUDES quorel_common view/view.h)\n"}
        self.assertIn("src/text/CMakeLists.txt:1: quorel_text may include view/view.h, which is "
                      "not among its dependencies", faults_for(outside))

    def test_a_nested_module_depends_only_on_what_its_parent_may(self):
        # text/shape nested in text; view depends on text, so an arrow from
        # text/shape to view runs back up out of text's folder.
        nested = {
            "src/text/shape/CMakeLists.txt": "quorel_module(shape DEPS quorel_text)\n",
            "src/text/shape/shape.h": '#pragma once\n#include "text/text.h"\n',
        }
        self.assertEqual(faults_for(nested), [])
        allowed = [
            ("a module below the parent",
             {"src/text/shape/CMakeLists.txt": "quorel_module(shape DEPS quorel_text "
                                               "quorel_common)\n"}),
            ("a module the parent does not use but could",
             {"src/other/CMakeLists.txt": "quorel_module(other DEPS quorel_common)\n",
              "src/text/shape/CMakeLists.txt": "quorel_module(shape DEPS quorel_text "
                                               "quorel_other)\n"}),
            ("a sibling nested in the same parent",
             {"src/text/glyph/CMakeLists.txt": "quorel_module(glyph DEPS quorel_text)\n",
              "src/text/shape/CMakeLists.txt": "quorel_module(shape DEPS quorel_text "
                                               "quorel_glyph)\n"}),
        ]
        for what, changes in allowed:
            with self.subTest(what):
                self.assertEqual(faults_for(dict(nested, **changes)), [])
        back_up = {"src/text/shape/CMakeLists.txt": "quorel_module(shape DEPS quorel_text "
                                                    "quorel_view)\n"}
        self.assertEqual(faults_for(dict(nested, **back_up)), [
            "src/text/shape/CMakeLists.txt:1: quorel_shape lies in the folder of quorel_text but "
            "depends on quorel_view, which depends on quorel_text; it needs a folder of its own "
            "at its level"])
        # Two levels down: the grandparent's folder is left and re-entered too.
        deep = {
            "src/text/shape/CMakeLists.txt": "quorel_module(shape DEPS quorel_text)\n",
            "src/text/shape/runs/CMakeLists.txt": "quorel_module(runs DEPS quorel_shape "
                                                  "quorel_view)\n",
        }
        self.assertIn("src/text/shape/runs/CMakeLists.txt:1: quorel_runs lies in the folder of "
                      "quorel_text but depends on quorel_view, which depends on quorel_text; it "
                      "needs a folder of its own at its level", faults_for(deep))
        # Moved out to its own folder, the same dependencies are fine.
        moved = {"src/shape/CMakeLists.txt": "quorel_module(shape DEPS quorel_text "
                                             "quorel_view)\n"}
        self.assertEqual(faults_for(moved), [])

    def test_includes_the_tree_does_not_hold_are_left_to_the_compiler(self):
        self.assertEqual(faults_for({"src/view/view.cpp": '#include "gtest/gtest.h"\n'}), [])

    def test_exit_status_and_output(self):
        with tempfile.TemporaryDirectory() as root:
            files = dict(BASE_TREE)
            build_tree(root, files)
            script = os.path.join(HERE, "check_module_deps.py")
            ok = subprocess.run([sys.executable, script, root], capture_output=True, text=True)
            self.assertEqual((ok.returncode, ok.stdout), (0, ""))
            build_tree(root, {"src/common/bad.cpp": '#include "view/view.h"\n'})
            bad = subprocess.run([sys.executable, script, root], capture_output=True, text=True)
            self.assertEqual(bad.returncode, 1)
            self.assertIn("src/common/bad.cpp:1:", bad.stdout)


if __name__ == "__main__":
    unittest.main()
