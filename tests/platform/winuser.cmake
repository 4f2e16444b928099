# tests of windows and message queues
