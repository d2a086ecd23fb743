ov_fuzz(NAME cal_file LIBS ov_data)
