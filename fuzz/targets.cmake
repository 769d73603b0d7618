# The fuzz targets; shared by the fuzz build and the smoke runs of the tests.
set(VT_FUZZ_TARGETS fuzz_records fuzz_settings fuzz_app_lookup fuzz_asset_head fuzz_asset_scope fuzz_asset_rules fuzz_text)
