ov_fuzz(NAME client_reply LIBS rodevad)
