# kernel object tests
