ov_fuzz(NAME orvane_sim LIBS orvane_sim_core)
