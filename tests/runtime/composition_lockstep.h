// Two runtimes over copies of one synthetic game (each with its own game and
// save folder), run in lockstep: the first keeps its frame the engine's way
// (refresh_frame redraws what changed), the second composes every
// frame afresh (recompose_all). After every step both must show the same
// frame bytes, frame generation, text-layout export and click regions.
//
//   LockstepPair pair(script, options, prepare);  // as for a SceneGame
//   if (auto failure = pair.step(op)) FAIL() << *failure << pair.op_log();
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "fixtures/formats/map_scene.h"
#include "fixtures/runtime/scene_game.h"

namespace quorel::testing {

// One step of a sequence: the same thing done to each runtime in turn. The
// text names it for the op log; the action must not draw anything random
// itself, so both runtimes see exactly the same step.
struct LockstepOp {
  std::string text;
  std::function<void(Runtime&)> apply;
};

class LockstepPair {
 public:
  // Both games booted and run to their first wait.
  LockstepPair(const Bytes& script, const fixtures::SceneOptions& options,
               const std::function<void(fixtures::TempGameDir&)>& prepare);

  // The runtime that keeps its frame by refresh_frame, and the reference one.
  Runtime& kept() { return *a_->rt; }
  Runtime& fresh() { return *b_->rt; }

  // Applies the op to both runtimes, refreshes the first, recomposes the
  // second and compares them: what differs, or none.
  std::optional<std::string> step(const LockstepOp& op);
  // Compares without applying anything (after the pair was made).
  std::optional<std::string> compare();
  // After a difference: the kept runtime redraws everything, so that the
  // run can go on looking for further stale frames. Its generation and
  // export sequence then no longer count alike; only what is shown is
  // compared from here on.
  void catch_up();

  // The newest ops, oldest first, one a line with their step numbers.
  std::string op_log() const;
  std::uint64_t steps() const { return steps_; }

 private:
  std::unique_ptr<fixtures::SceneGame> a_;
  std::unique_ptr<fixtures::SceneGame> b_;
  std::deque<std::string> log_;
  std::uint64_t steps_ = 0;
  bool counters_comparable_ = true;
};

// What the two runtimes show differently, or none: the frame (size, bytes
// differing and the first differing pixel), the generation, the layout
// export as the host copies it (JSON and sequence) and the click regions.
// Without the counters, generation and sequence are left out.
std::optional<std::string> shown_difference(Runtime& kept, Runtime& fresh, bool with_counters);

// The state that decides what is drawn, in one line (for failure texts).
std::string state_summary(const Runtime& rt);

// The synthetic game both runtimes play: a first-generation game (so its
// script drives the 3D map) with two backgrounds, a portrait, a rule mask,
// a movie table, music and a voice, and the sample map.
const fixtures::SampleMap& differential_map();
void write_differential_files(fixtures::TempGameDir& game, const fixtures::SceneOptions& options);
fixtures::SceneOptions differential_options(std::uint32_t width, std::uint32_t height);
// The start script: a picture, a two-piece speaker line and a second page
// with click waits, a two-way choice, a short timer, a walk on the map to
// its gate region, then around again.
Bytes differential_game_script(const fixtures::SceneOptions& options);
// A script that puts the first background up and waits for a click with no
// text on screen.
Bytes background_wait_script();

}  // namespace quorel::testing
