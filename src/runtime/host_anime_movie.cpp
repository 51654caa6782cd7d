// Animation slots as the scripts switch them, and movies: no video is decoded;
// a scene "plays" on a clock the effects advance keeps, so scripts waiting for
// a movie go on after it.
#include <type_traits>

#include "ini/ini.h"
#include "formats/mov.h"
#include "runtime/runtime_host.h"

namespace quorel {

namespace {

// Each Refresh advances every slot by this many milliseconds.
constexpr std::uint32_t kRefreshMs = 16;
// Every loaded movie is given this length, since nothing is decoded that could measure it.
constexpr std::uint32_t kMovieSceneMs = 1000;

// Negative or out-of-range bank or slot gives null, so commands naming a slot that does not exist
// do nothing and a query on it reports not busy.
AnimeSlotState* slot_at(AnimeSlots& slots, std::int32_t bank, std::int32_t slot) {
  if (bank < 0 || slot < 0 || static_cast<std::size_t>(bank) >= slots.banks.size()) return nullptr;
  auto& b = slots.banks[static_cast<std::size_t>(bank)];
  if (static_cast<std::size_t>(slot) >= b.size()) return nullptr;
  return &b[static_cast<std::size_t>(slot)];
}

template <class F>
void for_each_slot(AnimeSlots& slots, F f) {
  for (auto& bank : slots.banks) {
    for (AnimeSlotState& s : bank) f(s);
  }
}

// Only the text is lower-cased, so `suffix` must already be lower case, as ".vsd" is.
bool ends_with_ascii_ci(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() &&
         ascii_lower(text.substr(text.size() - suffix.size())) == suffix;
}

}  // namespace

// Each command form is handled by its own compile-time branch; a form matching none of the listed
// ones does nothing.
void RuntimeHost::anime_command(const AnimeCommand& command) {
  std::visit(
      [this](const auto& f) {
        using Form = std::decay_t<decltype(f)>;
        if constexpr (std::is_same_v<Form, AnimeCommand::ResetSlot>) {
          // ResetSlot always addresses bank 0. The slot is set prepared, looping and alpha-blended
          // from layer 1 to layer 0, but stays inactive with an empty frame list, so Start does
          // nothing on it until it gets frames.
          if (AnimeSlotState* s = slot_at(anime, 0, f.slot)) {
            *s = AnimeSlotState{};
            s->src_layer = 1;
            s->dst_layer = 0;
            s->prepared = true;
            s->looping = true;
            s->alpha_blend = true;
          }
        } else if constexpr (std::is_same_v<Form, AnimeCommand::StopAll>) {
          // StopAll keeps every slot's frames and position; ClearAll below discards all banks.
          for_each_slot(anime, [](AnimeSlotState& s) { s.active = s.paused = false; });
        } else if constexpr (std::is_same_v<Form, AnimeCommand::ClearAll>) {
          anime = AnimeSlots();
        } else if constexpr (std::is_same_v<Form, AnimeCommand::Refresh>) {
          // The frames drawn move the layers' revisions.
          advance_anime_slots(anime, kRefreshMs, scene.layers);
        } else {
          AnimeSlotState* s = slot_at(anime, f.bank, f.slot);
          if (!s) return;
          if constexpr (std::is_same_v<Form, AnimeCommand::Start>) {
            // Start needs a prepared slot with at least one frame and also clears a pause.
            if (s->prepared && !s->frames.empty()) s->active = true, s->paused = false;
          } else if constexpr (std::is_same_v<Form, AnimeCommand::Stop>) {
            s->active = s->paused = false;
          } else if constexpr (std::is_same_v<Form, AnimeCommand::Pause>) {
            // Pause and Resume act only on an active slot, so a stopped slot never becomes paused.
            if (s->active) s->paused = true;
          } else if constexpr (std::is_same_v<Form, AnimeCommand::Resume>) {
            if (s->active) s->paused = false;
          } else if constexpr (std::is_same_v<Form, AnimeCommand::Rewind>) {
            // Rewind keeps the active and paused flags; a running slot continues from frame 0.
            s->frame_index = 0;
            s->elapsed_ms = 0;
          } else if constexpr (std::is_same_v<Form, AnimeCommand::Mark>) {
            s->marked = true;
          }
        }
      },
      command.form);
}

// For one slot, busy means active even while paused. Over all slots, a paused one does not count.
// Example: a single active, paused slot makes the Slot query true and the all-slots query false.
bool RuntimeHost::anime_busy(const AnimeQuery& query) {
  if (const auto* one = std::get_if<AnimeQuery::Slot>(&query.form)) {
    const AnimeSlotState* s = slot_at(anime, one->bank, one->slot);
    return s && s->active;
  }
  for (const auto& bank : anime.banks) {
    for (const AnimeSlotState& s : bank) {
      if (s.active && !s.paused) return true;
    }
  }
  return false;
}

void RuntimeHost::movie_command(const MovieCommand& command) {
  std::visit(
      [this](const auto& f) {
        using Form = std::decay_t<decltype(f)>;
        if constexpr (std::is_same_v<Form, MovieCommand::Play>) {
          load_movie(f.file_name);
        } else if constexpr (std::is_same_v<Form, MovieCommand::Scene>) {
          // A scene restarts the clock at 0 and clears any pause, even when no movie loaded.
          movie.scene_idx = f.scene;
          movie.flags = f.flags;
          movie.elapsed_ms = 0;
          movie.playing = true;
          movie.paused = false;
        } else if constexpr (std::is_same_v<Form, MovieCommand::Stop>) {
          movie.playing = movie.paused = false;
        } else if constexpr (std::is_same_v<Form, MovieCommand::Pause>) {
          // Pause and Resume ignore whether anything is playing.
          movie.paused = true;
        } else if constexpr (std::is_same_v<Form, MovieCommand::Resume>) {
          movie.paused = false;
        } else if constexpr (std::is_same_v<Form, MovieCommand::SetParam>) {
          movie.param = f.param;
        }
        // A list of movie names changes nothing here.
      },
      command.form);
}

void RuntimeHost::load_movie(const std::string& file_name) {
  // Everything but the scene table starts afresh; the table stays until a
  // new one replaces it.
  MovieState fresh;
  fresh.loaded_name = file_name;
  fresh.duration_ms = kMovieSceneMs;
  fresh.table = std::move(movie.table);
  movie = std::move(fresh);
  // Only a NotFound error is recorded as a miss; any other error returns quietly with the reset
  // state.
  auto bytes = files.assets.open_any(ResourceKind::Movie, file_name);
  if (!bytes) {
    if (bytes.error().kind == ArchiveError::Kind::NotFound) {
      files.assets.record_miss(ResourceKind::Movie, file_name);
    }
    return;
  }
  // ".vsd" files are only checked. Other files are parsed as a scene table; if that fails, the
  // previous table stays and scene_count remains at its fresh value.
  if (ends_with_ascii_ci(file_name, ".vsd")) {
    movie.vsd_valid = parse_vsd(*bytes).ok();
  } else if (auto table = parse_mov_any(*bytes)) {
    movie.scene_count = table->scenes.size();
    movie.table = std::move(table).value();
  }
  // Counts every file that opened, whether or not it parsed.
  saturating_increment(stats.movies_loaded);
}

bool RuntimeHost::movie_playing() { return movie.playing; }

}  // namespace quorel
