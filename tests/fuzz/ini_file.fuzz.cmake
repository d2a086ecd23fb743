ov_fuzz(NAME ini_file LIBS platform_core)
