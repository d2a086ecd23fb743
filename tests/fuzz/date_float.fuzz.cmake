ov_fuzz(NAME date_float LIBS platform_core)
