ov_fuzz(NAME regtrix_settings LIBS regtrix_core)
