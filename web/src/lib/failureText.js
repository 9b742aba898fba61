// Command rejections arrive as plain texts; anything else is shown in its text form.
export function failureText(failure) {
  if (typeof failure === 'string') return failure;
  if (failure instanceof Error) return failure.message;
  return String(failure);
}
