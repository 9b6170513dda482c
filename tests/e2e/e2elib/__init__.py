"""Drives the real terminal the way an agent does, with the real services around it."""
