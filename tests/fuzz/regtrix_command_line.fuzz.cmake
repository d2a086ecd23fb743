ov_fuzz(NAME regtrix_command_line LIBS regtrix_core)
