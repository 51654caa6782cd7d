/* The public header as a C99 host sees it: it compiles on its own, with
   every layout check, and a host written in C can drive the engine. */
#include "engine_quorel.h"

/* create, boot and destroy on the folders; the boot result, or -100 when
   create refused. */
int32_t c_host_boot_result(const QpPluginDescriptor* api, const char* game, const char* save) {
  QpPluginConfig config = {{0}, 0, 0, 0, 0, {0}, 0, 0, 0, 0, 0, 1.0f, 0};
  QpPluginInstance* handle;
  int32_t booted;
  config.game_root = game;
  config.save_root = save;
  config.sample_rate = 48000;
  handle = api->create(&config, NULL);
  if (handle == NULL) return -100;
  booted = api->boot(handle);
  api->destroy(handle);
  return booted;
}
