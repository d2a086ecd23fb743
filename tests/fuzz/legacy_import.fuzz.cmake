ov_fuzz(NAME legacy_import LIBS ov_data)
