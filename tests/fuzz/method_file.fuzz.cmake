ov_fuzz(NAME method_file LIBS ov_core ov_data)
