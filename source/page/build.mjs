// Placeholder until the panel package lands: writes a minimal page.
import { writeFileSync } from 'node:fs';
writeFileSync(process.argv[2], '<!DOCTYPE html><html><head><meta charset="utf-8"><title>BRONK</title></head><body></body></html>');
