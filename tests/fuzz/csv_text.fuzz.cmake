ov_fuzz(NAME csv_text LIBS platform_core)
