ov_fuzz(NAME service_logs LIBS platform_core)
