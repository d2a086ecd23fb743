ov_fuzz(NAME modbus_sim LIBS modbus_sim_core)
