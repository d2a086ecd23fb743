ov_fuzz(NAME safety_echoes LIBS ov_instrument)
