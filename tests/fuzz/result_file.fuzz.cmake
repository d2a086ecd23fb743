ov_fuzz(NAME result_file LIBS ov_data)
