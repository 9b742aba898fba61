// Texts of a rejected account call for the status line.

export function errorText(error) {
  return String(error);
}

// The rejection written as JSON: a command's error text stands in quotes.
// An Error object would write as "{}", so its text form is written instead.
export function errorAsJsonText(error) {
  const value = error instanceof Error ? String(error) : error;
  try {
    const json = JSON.stringify(value);
    return json === undefined ? String(value) : json;
  } catch {
    return String(value);
  }
}
