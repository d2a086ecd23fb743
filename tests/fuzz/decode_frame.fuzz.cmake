ov_fuzz(NAME decode_frame LIBS rodevad)
