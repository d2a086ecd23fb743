ov_fuzz(NAME server_items LIBS ov_instrument)
