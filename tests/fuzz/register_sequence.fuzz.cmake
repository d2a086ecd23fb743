ov_fuzz(NAME register_sequence LIBS regtrix_core)
