#include <algorithm>

#include "vm/families.h"

namespace quorel {
namespace {

// Sysvars that receive the rectangle of a loaded picture: x, y, w, h.
constexpr std::int32_t kLoadedRectSysvar = 38;

std::uint8_t clamp_byte(std::int32_t v) { return static_cast<std::uint8_t>(std::clamp(v, 0, 255)); }

Result<void, VmError> set_count(Vm& vm, const SyscallCall& call, Host& host) {
  SyscallArgs args(vm, call.pc);
  QUOREL_TRY(const std::int32_t count, args.int_arg("CFuncLayer(0).count"));
  host.layer_command(LayerCommand{LayerCommand::SetLayerCount{count}});
  return vm_ok();
}

Result<void, VmError> load_image(Vm& vm, const SyscallCall& call, Host& host) {
  SyscallArgs args(vm, call.pc);
  QUOREL_TRY(std::string name, args.text_arg("CFuncLayer(1).filename"));
  QUOREL_TRY(const std::int32_t layer, args.int_arg("CFuncLayer(1).layer_idx"));
  load_image_into_layer(vm, host, layer, std::move(name));
  return vm_ok();
}

Result<void, VmError> new_layer(Vm& vm, const SyscallCall& call, Host& host) {
  SyscallArgs args(vm, call.pc);
  LayerCommand::NewLayer f;
  QUOREL_TRY(f.width, args.int_arg("CFuncLayer(2).w"));
  QUOREL_TRY(f.height, args.int_arg("CFuncLayer(2).h"));
  QUOREL_TRY(f.layer, args.int_arg("CFuncLayer(2).layer"));
  host.layer_command(LayerCommand{f});
  return vm_ok();
}

// Pops the leading x, y, w, h of a rectangle form.
template <class Form>
Result<void, VmError> pop_rect(SyscallArgs& args, const char* label, Form& f) {
  QUOREL_TRY(f.x, args.int_arg(label));
  QUOREL_TRY(f.y, args.int_arg(label));
  QUOREL_TRY(f.w, args.int_arg(label));
  QUOREL_TRY(f.h, args.int_arg(label));
  return vm_ok();
}

// Pops a two-layer form: the destination point and the size, the destination
// layer, the source point and the source layer.
template <class Form>
Result<void, VmError> pop_copy(SyscallArgs& args, const char* label, Form& f) {
  QUOREL_TRY_VOID(pop_rect(args, label, f));
  QUOREL_TRY(f.dst_layer, args.int_arg(label));
  QUOREL_TRY(f.src_x, args.int_arg(label));
  QUOREL_TRY(f.src_y, args.int_arg(label));
  QUOREL_TRY(f.src_layer, args.int_arg(label));
  return vm_ok();
}

Result<void, VmError> copy_rect(Vm& vm, const SyscallCall& call, Host& host) {
  constexpr const char* kLabel = "CFuncLayer(3)";
  SyscallArgs args(vm, call.pc);
  LayerCommand::CopyRect f;
  QUOREL_TRY_VOID(pop_copy(args, kLabel, f));
  QUOREL_TRY(const std::int32_t flag, args.int_arg(kLabel));
  f.with_alpha = flag != 0;
  host.layer_command(LayerCommand{f});
  return vm_ok();
}

Result<void, VmError> copy_rect_keyed(Vm& vm, const SyscallCall& call, Host& host) {
  constexpr const char* kLabel = "CFuncLayer(4)";
  SyscallArgs args(vm, call.pc);
  LayerCommand::CopyRectKeyed f;
  QUOREL_TRY_VOID(pop_copy(args, kLabel, f));
  QUOREL_TRY(f.key_color, args.int_arg(kLabel));
  host.layer_command(LayerCommand{f});
  return vm_ok();
}

Result<void, VmError> blend_rect_alpha(Vm& vm, const SyscallCall& call, Host& host) {
  SyscallArgs args(vm, call.pc);
  LayerCommand::BlendRectAlpha f;
  QUOREL_TRY_VOID(pop_copy(args, "CFuncLayer(5)", f));
  host.layer_command(LayerCommand{f});
  return vm_ok();
}

Result<void, VmError> fill_rect(Vm& vm, const SyscallCall& call, Host& host) {
  constexpr const char* kLabel = "CFuncLayer(6)";
  SyscallArgs args(vm, call.pc);
  LayerCommand::FillRect f;
  QUOREL_TRY_VOID(pop_rect(args, kLabel, f));
  QUOREL_TRY(f.layer, args.int_arg(kLabel));
  QUOREL_TRY(f.color, args.int_arg(kLabel));
  QUOREL_TRY(const std::int32_t flag, args.int_arg(kLabel));
  f.with_alpha = flag != 0;
  host.layer_command(LayerCommand{f});
  return vm_ok();
}

Result<void, VmError> halve_rect(Vm& vm, const SyscallCall& call, Host& host) {
  constexpr const char* kLabel = "CFuncLayer(7)";
  SyscallArgs args(vm, call.pc);
  LayerCommand::HalveRect f;
  QUOREL_TRY_VOID(pop_rect(args, kLabel, f));
  QUOREL_TRY(f.layer, args.int_arg(kLabel));
  host.layer_command(LayerCommand{f});
  return vm_ok();
}

Result<void, VmError> blend_rect_const(Vm& vm, const SyscallCall& call, Host& host) {
  constexpr const char* kLabel = "CFuncLayer(8)";
  SyscallArgs args(vm, call.pc);
  LayerCommand::BlendRectConst f;
  QUOREL_TRY_VOID(pop_copy(args, kLabel, f));
  QUOREL_TRY(const std::int32_t opacity, args.int_arg(kLabel));
  f.opacity = clamp_byte(opacity);
  host.layer_command(LayerCommand{f});
  return vm_ok();
}

Result<void, VmError> set_alpha_rect(Vm& vm, const SyscallCall& call, Host& host) {
  constexpr const char* kLabel = "CFuncLayer(9)";
  SyscallArgs args(vm, call.pc);
  LayerCommand::SetAlphaRect f;
  QUOREL_TRY_VOID(pop_rect(args, kLabel, f));
  QUOREL_TRY(f.layer, args.int_arg(kLabel));
  QUOREL_TRY(const std::int32_t alpha, args.int_arg(kLabel));
  f.alpha = clamp_byte(alpha);
  host.layer_command(LayerCommand{f});
  return vm_ok();
}

constexpr SubcommandHandler kLayer[] = {
    {0, set_count},        {1, load_image},       {2, new_layer}, {3, copy_rect},
    {4, copy_rect_keyed},  {5, blend_rect_alpha}, {6, fill_rect}, {7, halve_rect},
    {8, blend_rect_const}, {9, set_alpha_rect},
};

}  // namespace

void load_image_into_layer(Vm& vm, Host& host, std::int32_t layer, std::string file_name) {
  const std::optional<LayerRect> rect =
      host.layer_command(LayerCommand{LayerCommand::LoadImage{layer, std::move(file_name)}});
  if (!rect) return;
  const std::int32_t values[] = {rect->x, rect->y, rect->width, rect->height};
  for (std::int32_t i = 0; i < 4; ++i) {
    vm.state.set_sysvar(kLoadedRectSysvar + i, VmValue::of_int(values[i]));
  }
}

Result<void, VmError> cfunc_layer(Vm& vm, const SyscallCall& call, Host& host) {
  return run_subcommand(vm, call, host, kLayer);
}

}  // namespace quorel
