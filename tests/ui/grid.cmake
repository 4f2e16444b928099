# tw_add_test(... GUI) for this concern.
