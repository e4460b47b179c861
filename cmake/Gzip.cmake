include_guard()
find_program(AUD_GZIP gzip REQUIRED)
# aud_gzip(FILE): writes FILE.gz beside FILE, at the highest compression and
# without the name and time stamp, so that the same file gives the same bytes.
function(aud_gzip file)
  execute_process(COMMAND ${AUD_GZIP} -9nc ${file} OUTPUT_FILE ${file}.gz
    COMMAND_ERROR_IS_FATAL ANY)
endfunction()
