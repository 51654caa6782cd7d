/*
 * Translates the layer call family into LayerCommand values for the host. Each sub-command's
 * argument rows are built at compile time, mostly by joining the shared rectangle and copy rows,
 * and with_args fills the matching LayerCommand form before send_layer forwards it. Sub-command 1
 * instead goes through load_image_into_layer, which writes the loaded picture's rectangle into
 * four consecutive sysvars.
 */
#include <algorithm>
#include <array>

#include "vm/families.h"

namespace quorel {
namespace {

// Sysvars that receive the rectangle of a loaded picture: x, y, w, h.
constexpr std::int32_t kLoadedRectSysvar = 38;

using L = LayerCommand;

// The leading x, y, w, h of a rectangle form, all under one label.
template <class Form>
constexpr std::array<ArgRow<Form>, 4> rect_rows(std::string_view label) {
  // Row order decides which argument fills which field, so swapping two entries silently swaps
  // those fields; sharing one label means an error names only the sub-command.
  return {{{label, into<&Form::x>}, {label, into<&Form::y>}, {label, into<&Form::w>}, {label, into<&Form::h>}}};
}

// A two-layer form: the destination rectangle, the destination layer, the
// source point and the source layer.
template <class Form>
constexpr std::array<ArgRow<Form>, 8> copy_rows(std::string_view label) {
  return join_rows(rect_rows<Form>(label),
                   std::array<ArgRow<Form>, 4>{{{label, into<&Form::dst_layer>},
                                                {label, into<&Form::src_x>},
                                                {label, into<&Form::src_y>},
                                                {label, into<&Form::src_layer>}}});
}

// Appends one row to a fixed array, giving N + 1 rows; nesting calls builds longer tables, as
// kFillRect does with three calls for 4 + 3 = 7 rows.
template <class Form, std::size_t N>
constexpr std::array<ArgRow<Form>, N + 1> then(const std::array<ArgRow<Form>, N>& rows,
                                              ArgRow<Form> last) {
  return join_rows(rows, std::array<ArgRow<Form>, 1>{{last}});
}

constexpr ArgRow<L::SetLayerCount> kSetCount[] = {{"CFuncLayer(0).count", into<&L::SetLayerCount::count>}};
constexpr ArgRow<L::LoadImage> kLoadPictureArgs[] = {
    {"CFuncLayer(1).filename", into<&L::LoadImage::file_name>},
    {"CFuncLayer(1).layer_idx", into<&L::LoadImage::layer>},
};
constexpr ArgRow<L::NewLayer> kNewLayer[] = {
    {"CFuncLayer(2).w", into<&L::NewLayer::width>},
    {"CFuncLayer(2).h", into<&L::NewLayer::height>},
    {"CFuncLayer(2).layer", into<&L::NewLayer::layer>},
};
// Eight copy rows plus with_alpha give nine arguments.
constexpr auto kCopyRect =
    then(copy_rows<L::CopyRect>("CFuncLayer(3)"), {"CFuncLayer(3)", into<&L::CopyRect::with_alpha>});
constexpr auto kCopyRectKeyed = then(copy_rows<L::CopyRectKeyed>("CFuncLayer(4)"),
                                     {"CFuncLayer(4)", into<&L::CopyRectKeyed::key_color>});
constexpr auto kBlendRectAlpha = copy_rows<L::BlendRectAlpha>("CFuncLayer(5)");
// Rectangle first, then layer, colour and with_alpha: seven rows in that order.
constexpr auto kFillRect =
    then(then(then(rect_rows<L::FillRect>("CFuncLayer(6)"), {"CFuncLayer(6)", into<&L::FillRect::layer>}),
              {"CFuncLayer(6)", into<&L::FillRect::color>}),
         {"CFuncLayer(6)", into<&L::FillRect::with_alpha>});
constexpr auto kHalveRect =
    then(rect_rows<L::HalveRect>("CFuncLayer(7)"), {"CFuncLayer(7)", into<&L::HalveRect::layer>});
constexpr auto kBlendRectConst = then(copy_rows<L::BlendRectConst>("CFuncLayer(8)"),
                                      {"CFuncLayer(8)", into<&L::BlendRectConst::opacity>});
// Rectangle, layer, then alpha: six rows.
constexpr auto kSetAlphaRect =
    then(then(rect_rows<L::SetAlphaRect>("CFuncLayer(9)"), {"CFuncLayer(9)", into<&L::SetAlphaRect::layer>}),
         {"CFuncLayer(9)", into<&L::SetAlphaRect::alpha>});

// Indices run from 0 to 9 without gaps; every entry except 1 forwards its filled form unchanged
// through send_layer.
constexpr SubcommandHandler kLayer[] = {
    {0, with_args<kSetCount, send_layer<L::SetLayerCount>>},
    {1, with_args<kLoadPictureArgs, load_picture>},
    {2, with_args<kNewLayer, send_layer<L::NewLayer>>},
    {3, with_args<kCopyRect, send_layer<L::CopyRect>>},
    {4, with_args<kCopyRectKeyed, send_layer<L::CopyRectKeyed>>},
    {5, with_args<kBlendRectAlpha, send_layer<L::BlendRectAlpha>>},
    {6, with_args<kFillRect, send_layer<L::FillRect>>},
    {7, with_args<kHalveRect, send_layer<L::HalveRect>>},
    {8, with_args<kBlendRectConst, send_layer<L::BlendRectConst>>},
    {9, with_args<kSetAlphaRect, send_layer<L::SetAlphaRect>>},
};

}  // namespace

// Only when the host answers with a rectangle are x, y, width and height written to sysvars 38,
// 39, 40 and 41; with no answer those sysvars keep their old values.
void load_image_into_layer(Vm& vm, Host& host, std::int32_t layer, std::string file_name) {
  const std::optional<LayerRect> rect =
      host.layer_command(LayerCommand{LayerCommand::LoadImage{layer, std::move(file_name)}});
  if (!rect) return;
  const std::int32_t values[] = {rect->x, rect->y, rect->width, rect->height};
  for (std::int32_t i = 0; i < 4; ++i) {
    vm.state.set_sysvar(kLoadedRectSysvar + i, VmValue::of_int(values[i]));
  }
}

// Unpacks the form instead of using send_layer so that the host's rectangle reply reaches the
// sysvars.
void load_picture(Vm& vm, const SyscallCall&, Host& host, LayerCommand::LoadImage& form) {
  load_image_into_layer(vm, host, form.layer, std::move(form.file_name));
}

Result<void, VmError> cfunc_layer(Vm& vm, const SyscallCall& call, Host& host) {
  return run_subcommand(vm, call, host, kLayer);
}

}  // namespace quorel
