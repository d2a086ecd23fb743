ov_fuzz(NAME instrument_packets LIBS ov_instrument)
