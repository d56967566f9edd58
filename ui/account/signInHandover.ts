// The build puts a static copy of the sign-in form into the page document, so the window's first
// paint is the form. What the user did in it before the page's code ran carries over to the live
// form: the values, the focused field and its caret, and a submit held back meanwhile.
// The password stays in memory and is dropped once handed over.

/** Marks the static form's outer element. */
export const staticSignInAttribute = 'data-static-sign-in';
/** Set on the static form by the page document when the user submitted it before the live one existed. */
export const heldSubmitAttribute = 'data-submit-held';

export type SignInField = 'email' | 'password';

export interface CarriedSignIn {
  email: string;
  password: string;
  focus: SignInField | null;
  selection: [number, number] | null;
  submit: boolean;
}

const fields: SignInField[] = ['email', 'password'];

/** What the static form in `root` holds; null when there is none. */
export function readStaticSignIn(root: ParentNode, active: Element | null): CarriedSignIn | null {
  const form = root.querySelector(`[${staticSignInAttribute}]`);
  if (!form) return null;
  const input = (id: SignInField) => form.querySelector<HTMLInputElement>(`input#${id}`);
  const focus = fields.find((id) => input(id) !== null && input(id) === active) ?? null;
  const focused = focus ? input(focus) : null;
  return {
    email: input('email')?.value ?? '',
    password: input('password')?.value ?? '',
    focus,
    selection: focused && focused.selectionStart !== null ? [focused.selectionStart, focused.selectionEnd ?? focused.selectionStart] : null,
    submit: form.querySelector(`[${heldSubmitAttribute}]`) !== null,
  };
}

let held: CarriedSignIn | null = null;

/**
 * Takes what the static form holds while it is still there: called as the live page renders, in
 * the same task in which the static form is replaced, so nothing typed in between is lost.
 */
export function captureStaticSignIn(root: ParentNode | null): void {
  const found = root ? readStaticSignIn(root, document.activeElement) : null;
  if (found) held = found;
}

export const carriedSignIn = (): CarriedSignIn | null => held;

export function dropCarriedSignIn(): void {
  held = null;
}

/** Puts the focus and caret back where they were in the static form. */
export function restoreSignInFocus(carried: CarriedSignIn, doc: Document = document): void {
  if (!carried.focus) return;
  const input = doc.getElementById(carried.focus) as HTMLInputElement | null;
  if (!input) return;
  input.focus();
  if (carried.selection) input.setSelectionRange(...carried.selection);
}
