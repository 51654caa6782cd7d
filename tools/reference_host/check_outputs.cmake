# Checks what a play session of the reference host left in its output folder:
# the engine's status JSON and the engine-state report that flush wrote into
# the log folder, both JSON objects naming their schema.
#   cmake -DOUT=<out-dir> -P check_outputs.cmake
foreach(file IN ITEMS "${OUT}/engine_status.json" "${OUT}/log/quorel_log.log")
  if(NOT EXISTS "${file}")
    message(FATAL_ERROR "missing ${file}")
  endif()
  file(READ "${file}" text)
  string(JSON schema ERROR_VARIABLE error GET "${text}" schema)
  if(error OR NOT schema STREQUAL "quillpath.engine_state.v1")
    message(FATAL_ERROR "${file}: no engine-state schema (${error})")
  endif()
endforeach()
file(READ "${OUT}/engine_status.json" status)
foreach(key IN ITEMS engine wait_state capture stats)
  string(JSON value ERROR_VARIABLE error GET "${status}" ${key})
  if(error)
    message(FATAL_ERROR "engine_status.json lacks ${key}")
  endif()
endforeach()
