# tw_add_test(...) for this concern.
