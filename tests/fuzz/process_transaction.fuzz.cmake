ov_fuzz(NAME process_transaction LIBS rodevad)
